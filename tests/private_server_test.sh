#!/usr/bin/env bash
# The private server that scripts/run starts listens on a unix socket only,
# in a folder that only its user can enter; no TCP port is opened.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/dbserver.sh"
tmp=$(mktemp -d /tmp/vz-private.XXXXXX)
trap 'vz_db_stop "$tmp/run"; rm -rf "$tmp"' EXIT

listening() { ss -Hltnp 2>/dev/null | sort; }
before=$(listening)
vz_db_init "$tmp/data"
vz_db_start "$tmp/data" "$tmp/run"
after=$(listening)

fail=0
pid=$(cat "$tmp/run/mysqld.pid")
if ss -Hltnp 2>/dev/null | grep -q "pid=$pid,"; then
  echo "FAIL: the private server listens on TCP:"; ss -Hltnp | grep "pid=$pid,"; fail=1
fi
if [ "$(mariadb --no-defaults --socket="$tmp/run/mysqld.sock" -uroot -N -e 'SELECT @@skip_networking')" != 1 ]; then
  echo "FAIL: networking is not switched off"; fail=1
fi
for d in "$tmp/run" "$tmp/data"; do
  mode=$(stat -c %a "$d")
  if [ "$mode" != 700 ]; then echo "FAIL: $d has mode $mode, not 700"; fail=1; fi
done
new=$(comm -13 <(echo "$before") <(echo "$after") | grep -c mariadbd || true)
if [ "$new" != 0 ]; then echo "FAIL: a database server began to listen on TCP"; fail=1; fi
[ "$fail" = 0 ] && echo "private server: unix socket only, folders 700, no TCP listener"
exit $fail
