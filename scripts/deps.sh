#!/usr/bin/env bash
# Installs with apt-get whatever the build, the program or the tests need and
# the machine lacks (Debian 12). Usage: scripts/deps.sh run|test|bench|format
set -euo pipefail
what=${1:-run}
pkgs=(cmake g++ make pkg-config qt6-base-dev libqt6sql6-mysql libmariadb-dev libgl-dev mariadb-server mariadb-client fonts-dejavu-core fonts-symbola qt6-svg-dev qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n libarchive-dev libssl-dev)
case "$what" in
  test) pkgs+=(libmariadb-dev galera-4 mariadb-backup socat clang libclang-rt-14-dev iproute2 ccache dpkg-dev file desktop-file-utils appstream xvfb xdotool x11-apps netpbm poppler-utils chromium clang-format) ;;
  bench) pkgs+=(libmariadb-dev) ;;
  format) pkgs=(clang-format git) ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  # (Not piped into grep -q: under pipefail its early exit could end
  # dpkg-query with SIGPIPE and an installed package would count as missing.)
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == *"install ok installed"* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# The Debian package starts a system-wide server; the catalogue uses its own.
