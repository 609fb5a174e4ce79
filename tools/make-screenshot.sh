#!/usr/bin/env bash
# Takes the README's picture of the window: the program in Xvfb under openbox with the sample
# uniform composed, framed as on a desktop.
# Usage: tools/make-screenshot.sh BIN_DIR OUTPUT.png
set -euo pipefail
bin=$(realpath "$1")
output=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/app/x11_lib.sh
. "$source_dir/tests/app/x11_lib.sh"
x11_need Xvfb xdotool xprop xwininfo openbox import

x11_start 1024x768 openbox
cp -r "$source_dir/sample/." "$x11_work/pictures"
mkdir -p "$x11_work/pictures/temp"
(cd "$x11_work/pictures" && exec "$bin/orvane-uniforms") >/dev/null 2>&1 &
x11_pids+=($!)
win=$(x11_wait_for "Orvane Uniforms - ")
sleep 0.5
x11_fill_in "$win" "[valor][svc]x2[campaign][merit][lsc]"
x11_click 330 326                   # Create Uniform
xdotool mousemove 0 0   # no pointer in the picture
sleep 0.5
read -r fx fy fw fh < <(x11_frame "$win")
import -window root -crop "${fw}x${fh}+${fx}+${fy}" +repage "$output"
echo "Saved $output (${fw} x ${fh})"
