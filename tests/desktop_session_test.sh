#!/usr/bin/env bash
# The program on a real X display (Xvfb, Qt's xcb platform, no window
# manager), as a collector starts it: a generated collection on the test
# server, the main window, "Celá sbírka" by its key (the same picture as its
# menu item gives), the other views and the charts window by their keys, then
# closed by its keys; it must end cleanly. Screenshots of each window, view
# and chart go to BUILD_DIR/screenshots for a person to look at.
# Usage: desktop_session_test.sh BUILD_DIR   (VZ_TEST_SOCKET names the server)
set -euo pipefail
build=$1
: "${VZ_TEST_SOCKET:?run the tests through scripts/test}"
for p in Xvfb xdotool xwd xwdtopnm pnmtopng; do
  command -v "$p" >/dev/null || { echo "$p is missing (scripts/deps.sh test installs it)"; exit 1; }
done
shots=$build/screenshots
mkdir -p "$shots"
tmp=$(mktemp -d)
xvfb=""
program=""
# (Each step may fail without stopping the rest: the X server must go even
# when the program is gone already.)
cleanup() {
  if [ -n "$program" ]; then kill -9 "$program" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to fd 3.
# -noreset: by default the X server resets when its last client leaves (here
# the probe below), and a client knocking during the reset is refused; CI saw
# the program refused so, once.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -auth /dev/null -noreset >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
exec 3>&-
[ -s "$tmp/display" ] || { echo "Xvfb did not start"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=:$(tr -d '\n' <"$tmp/display")
export QT_QPA_PLATFORM=xcb
# The display must let a client in before the program starts; if it does
# not, that is said here rather than by the program's abort.
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "Xvfb on $DISPLAY lets no client in"; cat "$tmp/xvfb.log"; exit 1; }

db=vz_desktop_session
conn=(--socket "$VZ_TEST_SOCKET" --database "$db" --catalogue "$tmp/catalogue" --config "$tmp/none.ini")
mkdir -p "$tmp/catalogue"
"$build/bench/vz_generate" "${conn[@]}" --records 300 --seed 7 --replace >"$tmp/generate.log" 2>&1 \
  || { cat "$tmp/generate.log"; exit 1; }

"$build/vorna_zodidivivuzo" "${conn[@]}" >"$tmp/program.log" 2>&1 &
program=$!

# Waits for a window whose title is $1; prints its id. It runs in a command
# substitution, so what goes wrong is told on stderr.
window() {
  local id="" ids
  for _ in $(seq 150); do
    # (The list whole, then its first line: head would leave early and,
    # under pipefail, fail the search with SIGPIPE.)
    ids=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
    id=${ids%%$'\n'*}
    [ -n "$id" ] && break
    kill -0 "$program" 2>/dev/null || { echo "the program ended" >&2; cat "$tmp/program.log" >&2; echo "X server log:" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
    sleep 0.2
  done
  [ -n "$id" ] || { echo "no window \"$1\" appeared" >&2; cat "$tmp/program.log" >&2; exit 1; }
  echo "$id"
}
# Screenshot of window $1 into $shots/$2.png; it must show more than one colour.
shot() {
  xwd -silent -id "$1" | xwdtopnm 2>/dev/null | pnmtopng >"$shots/$2.png" 2>/dev/null
  local colours
  colours=$(xwd -silent -id "$1" | xwdtopnm 2>/dev/null | ppmhist -noheader 2>/dev/null | wc -l)
  [ "$colours" -gt 1 ] || { echo "the window in $2.png is blank"; exit 1; }
}
keys() {  # WINDOW KEY...
  local w=$1; shift
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  xdotool key --clearmodifiers "$@"
  sleep 1
}

main=$(window "Sbírka energetických nápojů")
sleep 1
shot "$main" main_start
# Ctrl+1 shows "Celá sbírka": the same picture as the item chosen in the
# menu (its first item of "Zobrazit", reached from "Soubor" by Right), after
# the other views of the window have been shown by their keys in between.
keys "$main" ctrl+1
shot "$main" main_cela_sbirka
for view in 2:main_trideni 3:main_vymenitelne 4:main_komplet 5:main_casova; do
  keys "$main" "ctrl+${view%%:*}"
  shot "$main" "${view#*:}"
done
xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
xdotool mousemove --window "$main" 12 9 click 1
sleep 1
xdotool key Right
sleep 1
xdotool key Return
xdotool mousemove --window "$main" 600 300
sleep 1
shot "$main" main_cela_sbirka_z_menu
cmp -s "$shots/main_start.png" "$shots/main_cela_sbirka.png" && { echo "Ctrl+1 changed nothing"; exit 1; }
cmp -s "$shots/main_cela_sbirka.png" "$shots/main_cela_sbirka_z_menu.png" \
  || { echo "Ctrl+1 shows another picture than \"Celá sbírka\" chosen in the menu (main_cela_sbirka, main_cela_sbirka_z_menu)"; exit 1; }
keys "$main" ctrl+6
charts=$(window "Grafy sbírky")
sleep 1
for tab in mesice znacky velikosti jazyky vyroba; do
  shot "$charts" "grafy_$tab"
  keys "$charts" ctrl+Tab
done

# Escape closes the charts, Ctrl+Q ("Konec") the program, which must end by
# itself, with 0.
keys "$charts" Escape
keys "$main" ctrl+q
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program" 2>/dev/null; then echo "the program did not end on Ctrl+Q"; exit 1; fi
status=0
wait "$program" || status=$?
program=""
[ "$status" = 0 ] || { echo "the program ended with $status"; cat "$tmp/program.log"; exit 1; }
echo "screenshots in $shots: $(cd "$shots" && ls | tr '\n' ' ')"
