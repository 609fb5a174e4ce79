#!/usr/bin/env bash
# The real program on a 1280 x 1024 screen at a Qt scale factor, framed by openbox: the window
# stands at its own position where it fits and inside the screen where it does not, and the
# picture on show is the composed uniform with each pixel a square block of whole device pixels.
# Usage: x11_scale_test.sh BIN_DIR SAMPLE_DIR FACTOR
set -euo pipefail
bin=$(realpath "$1")
sample=$2
factor=$3
here=$(dirname "$0")
# shellcheck source=x11_lib.sh
. "$here/x11_lib.sh"
x11_need Xvfb xdotool xprop xwininfo openbox import convert compare

fail() {
  echo "FAIL at factor $factor: $*"
  exit 1
}
scaled() { awk -v v="$1" -v f="$factor" 'BEGIN { printf "%d", v * f }'; }

x11_start 1280x1024 openbox
work=$x11_work
cp -r "$sample/." "$work/pictures"
mkdir -p "$work/pictures/temp"

(cd "$work/pictures" && QT_SCALE_FACTOR=$factor exec "$bin/orvane-uniforms") >"$work/app.log" 2>&1 &
x11_pids+=($!)
win=$(x11_wait_for "Orvane Uniforms - ")
sleep 1  # framed, then placed once more with the frame known

read -r sw sh < <(x11_screen)
read -r fx fy fw fh < <(x11_frame "$win")
echo "factor $factor: window with frame at $fx,$fy, $fw x $fh on a $sw x $sh screen"
[ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le "$sw" ] && [ $((fy + fh)) -le "$sh" ] ||
  fail "the window runs off the screen"
wx=$(scaled 251)
wy=$(scaled 106)
near() { [ $(($1 - $2)) -le 1 ] && [ $(($2 - $1)) -le 1 ]; }
if [ $((wx + fw)) -le "$sw" ] && [ $((wy + fh)) -le "$sh" ]; then
  near "$fx" "$wx" && near "$fy" "$wy" || fail "moved from $wx,$wy although it fits there"
else
  # Moved just enough: to the screen's edge on each side it would have run over.
  if [ $((wx + fw)) -gt "$sw" ]; then near $((fx + fw)) "$sw" || fail "moved too far left"; fi
  if [ $((wy + fh)) -gt "$sh" ]; then near $((fy + fh)) "$sh" || fail "moved too far up"; fi
fi

x11_factor=$factor
x11_fill_in "$win" "[valor][svc]x2[campaign][lsc]"
x11_click 330 326                   # Create Uniform
sleep 1

(cd "$work/pictures" && "$bin/orvane-compose" --id "FA Drennic" --uniform "Fleet Dress" \
  --medals "[valor][svc]x2[campaign][lsc]" --show-all --output "$work/composed.bmp") >/dev/null
# Whole device pixels per picture pixel: the largest whole number not above the factor.
blocks=$(awk -v f="$factor" 'BEGIN { b = int(f + 1e-6); print b < 1 ? 1 : b }')
read -r pw ph < <(identify -format '%w %h\n' "$work/composed.bmp")
size="$((pw * blocks))x$((ph * blocks))"
convert "$work/composed.bmp" -scale "$((blocks * 100))%" "$work/expected.png"
import -window "$win" -crop "$size+0+0" +repage "$work/shown.png"
differ=$(compare -metric AE "$work/expected.png" "$work/shown.png" null: 2>&1 || true)
[ "$differ" = "0" ] || fail "$differ of the $size device pixels differ from the picture in blocks of $blocks"
echo "PASS at factor $factor: inside the screen; the picture in blocks of $blocks x $blocks pixels"
