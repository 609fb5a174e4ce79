#!/usr/bin/env bash
# The real program worked by keyboard alone, framed by openbox: Tab through the boxes, Ctrl+Enter
# to create, Ctrl+S to save through the real dialog, Ctrl+Q to exit; the saved file equals
# orvane-compose's. The pointer stays outside the window all the while.
# Usage: x11_keyboard_test.sh BIN_DIR SAMPLE_DIR
set -euo pipefail
bin=$(realpath "$1")
sample=$2
here=$(dirname "$0")
# shellcheck source=x11_lib.sh
. "$here/x11_lib.sh"
x11_need Xvfb xdotool xwininfo openbox

fail() {
  echo "FAIL: $*"
  exit 1
}

x11_start 1024x768 openbox
work=$x11_work
cp -r "$sample/." "$work/pictures"
mkdir -p "$work/pictures/temp"
xdotool mousemove 5 5

(cd "$work/pictures" && exec "$bin/orvane-uniforms") >"$work/app.log" 2>&1 &
app_pid=$!
x11_pids+=("$app_pid")
win=$(x11_wait_for "Orvane Uniforms - ")
xdotool windowactivate --sync "$win" 2>/dev/null || true
sleep 0.5
# The ID line has the focus first; Tab goes on to the medals, the uniform list, Show all Medals.
xdotool type --delay 15 "FA Drennic"
xdotool key Tab
xdotool type --delay 15 "$x11_sample_medals"
xdotool key Tab Down Tab space
sleep 0.3
xdotool key ctrl+Return             # Create Uniform
sleep 0.5
xdotool key ctrl+s                  # Save Uniform
x11_save_in_dialog "$work/from-keyboard" || fail "Ctrl+S opened no dialog"

x11_compose_sample "$bin" "$work/pictures" "$work/from-composer.bmp"
cmp "$work/from-keyboard.bmp" "$work/from-composer.bmp" || fail "the saved uniforms differ"

xdotool key ctrl+q                  # Exit
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Ctrl+Q"
echo "PASS: created, saved and ended by keyboard alone; the saved uniform equals the composer's"
