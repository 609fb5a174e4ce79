#!/usr/bin/env bash
# The real program on a screen too small for the scaled window, framed by openbox: the window fits
# the screen, its contents scroll, and every control can be reached with the mouse wheel and used:
# the boxes filled in, Show all Medals ticked, Create, Save and Exit clicked, the footer shown, and
# the picture, scrolled back to, is the composed uniform in whole-pixel blocks.
# Usage: x11_fit_test.sh BIN_DIR SAMPLE_DIR WIDTHxHEIGHT FACTOR
set -euo pipefail
bin=$(realpath "$1")
sample=$2
screen=$3
factor=$4
here=$(dirname "$0")
# shellcheck source=x11_lib.sh
. "$here/x11_lib.sh"
x11_need Xvfb xdotool xprop xwininfo openbox import convert compare

fail() {
  echo "FAIL on $screen at factor $factor: $*"
  exit 1
}
scaled() { awk -v v="$1" -v f="$factor" 'BEGIN { printf "%d", v * f }'; }

x11_start "$screen" openbox
work=$x11_work
cp -r "$sample/." "$work/pictures"
mkdir -p "$work/pictures/temp"

(cd "$work/pictures" && QT_SCALE_FACTOR=$factor exec "$bin/orvane-uniforms") >"$work/app.log" 2>&1 &
app_pid=$!
x11_pids+=("$app_pid")
win=$(x11_wait_for "Orvane Uniforms - ")
sleep 1  # framed, then fitted and placed once more with the frame known

read -r sw sh < <(x11_screen)
read -r fx fy fw fh < <(x11_frame "$win")
read -r x0 y0 cw ch < <(x11_client "$win")
echo "window with frame at $fx,$fy, $fw x $fh on a $sw x $sh screen; its own area $cw x $ch"
# Where a frame's edge is not a whole number of the window's pixels (one device pixel at 3) it
# may stand one device pixel outside; the window's own area may not.
[ "$fx" -ge -1 ] && [ "$fy" -ge -1 ] && [ $((fx + fw)) -le $((sw + 1)) ] &&
  [ $((fy + fh)) -le $((sh + 1)) ] || fail "the window runs off the screen"
[ "$x0" -ge 0 ] && [ "$y0" -ge 0 ] && [ $((x0 + cw)) -le "$sw" ] && [ $((y0 + ch)) -le "$sh" ] ||
  fail "the window's own area runs off the screen"
[ "$ch" -lt "$(scaled 438)" ] || fail "the window was not cut to the screen"
allowed=$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)
[[ $allowed != *_NET_WM_ACTION_RESIZE* ]] || fail "the window can be resized: $allowed"

# The wheel over the picture scrolls the contents to their end: the layout's bottom edge (438)
# then stands at the window's bottom edge.
wheel() {  # wheel UP|DOWN
  local button=5
  [ "$1" = UP ] && button=4
  xdotool mousemove $((x0 + $(scaled 200))) $((y0 + $(scaled 60))) click --repeat 12 --delay 40 "$button"
  sleep 0.5
}
wheel DOWN
x11_factor=$factor
x11_x0=$x0
x11_y0=$((y0 + ch - $(scaled 438)))
x11_click 160 326                   # the ID line
xdotool type --delay 15 "FA Drennic"
x11_click 160 353                   # the medal list
xdotool type --delay 15 "$x11_sample_medals"
xdotool key Tab Down                # the first uniform
x11_click 240 392                   # Show all Medals
x11_click 330 326                   # Create Uniform
x11_click 330 345                   # Save Uniform
x11_save_in_dialog "$work/from-window" || fail "Save Uniform could not be clicked"
x11_compose_sample "$bin" "$work/pictures" "$work/composed.bmp"
cmp "$work/from-window.bmp" "$work/composed.bmp" || fail "the saved uniform differs"

# The footer is on show: dark text pixels in its row.
import -window "$win" -crop "$(scaled 329)x$(scaled 13)+$(scaled 32)+$((ch - $(scaled 22)))" +repage \
  "$work/footer.png"
dark=$(convert "$work/footer.png" -colorspace gray -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info:)
[ "$dark" -gt 0 ] || fail "the footer is not on show"

# Back at the top, the picture shows the composed uniform.
wheel UP
blocks=$(awk -v f="$factor" 'BEGIN { b = int(f + 1e-6); print b < 1 ? 1 : b }')
read -r pw ph < <(identify -format '%w %h\n' "$work/composed.bmp")
size="$((pw * blocks))x$((ph * blocks))"
convert "$work/composed.bmp" -scale "$((blocks * 100))%" "$work/expected.png"
import -window "$win" -crop "$size+0+0" +repage "$work/shown.png"
differ=$(compare -metric AE "$work/expected.png" "$work/shown.png" null: 2>&1 || true)
[ "$differ" = "0" ] || fail "$differ of the $size device pixels differ from the composed picture"

x11_y0=$((y0 + ch - $(scaled 438)))
wheel DOWN
x11_click 330 369                   # Exit
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Exit"
echo "PASS on $screen at factor $factor: every control reached by scrolling and used"
