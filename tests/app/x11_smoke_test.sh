#!/usr/bin/env bash
# Drives the real program in a real X server: types an ID line and medals, picks a uniform, clicks
# Create Uniform, saves through the real dialog, compares the file with orvane-compose's, then Exit.
# With a window manager named, also: the window is framed and cannot be maximised, its class and
# icon are set, and the caption of a message box is shown whole in its title bar.
# Usage: x11_smoke_test.sh BIN_DIR SAMPLE_DIR [WINDOW_MANAGER]
set -euo pipefail
bin=$(realpath "$1")
sample=$2
wm=${3:-}
here=$(dirname "$0")
# shellcheck source=x11_lib.sh
. "$here/x11_lib.sh"
x11_need Xvfb xdotool xprop xwininfo $wm
[ -z "$wm" ] || x11_need import convert

x11_start 1024x768 "$wm"
work=$x11_work
cp -r "$sample/." "$work/pictures"
mkdir -p "$work/pictures/temp"

(cd "$work/pictures" && exec "$bin/orvane-uniforms") >"$work/app.log" 2>&1 &
app_pid=$!
x11_pids+=("$app_pid")
win=$(x11_wait_for "Orvane Uniforms - ")
sleep 0.5  # a window manager frames the window and moves it once more
read -r x0 y0 _ _ < <(x11_client "$win")

fail() {
  echo "FAIL: $*"
  exit 1
}

# "COUNT LEFT WIDTH" of the title text of WINDOW: the pixels of the theme's white text colour in
# the title bar, where they start and how far they reach.
title_text() {
  local x y w h l r t b trim
  read -r x y w h < <(x11_client "$1")
  read -r l r t b < <(x11_frame_extents "$1")
  import -window root -crop "$((w + l + r))x$((t - b))+$((x - l))+$((y - t))" +repage \
    "$work/title.png"
  cp "$work/title.png" "$work/title-$1.png"
  trim=$(convert "$work/title.png" -fill black +opaque '#ffffff' -format '%@' info:)
  [[ $trim =~ ^([0-9]+)x[0-9]+\+([0-9]+)\+ ]] || fail "no title text in $trim"
  echo "$(convert "$work/title.png" -fill black +opaque '#ffffff' -colorspace gray \
    -format '%[fx:round(mean*w*h)]' info:) ${BASH_REMATCH[2]} ${BASH_REMATCH[1]}"
}

if [ -n "$wm" ]; then
  read -r l r t b < <(x11_frame_extents "$win")
  [ "$t" -gt 0 ] || fail "no title bar: frame extents $l $r $t $b"
  allowed=$(xprop -id "$win" _NET_WM_ALLOWED_ACTIONS)
  [[ $allowed == *_NET_WM_ACTION_CLOSE* ]] || fail "no allowed actions: $allowed"
  [[ $allowed != *MAXIMIZE* && $allowed != *_NET_WM_ACTION_RESIZE* ]] ||
    fail "the window can be maximised or resized: $allowed"
  [[ $allowed == *_NET_WM_ACTION_MINIMIZE* ]] || fail "the window cannot be minimised: $allowed"
  class=$(xprop -id "$win" WM_CLASS)
  [ "$class" = 'WM_CLASS(STRING) = "orvane-uniforms", "Orvane Officer Uniforms"' ] ||
    fail "window class $class"
  icons=$(xprop -id "$win" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
  [[ $icons == "Icon (16 x 16) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) "* ]] ||
    fail "window icons: $icons"
  # A double click on the title bar maximises whatever window manager allows it.
  read -r _ _ w0 h0 < <(x11_client "$win")
  xdotool mousemove $((x0 + 200)) $((y0 - t / 2)) click --repeat 2 --delay 80 1
  sleep 0.5
  read -r x0 y0 w h < <(x11_client "$win")
  [ "$w $h" = "$w0 $h0" ] || fail "the window changed from $w0 x $h0 to $w x $h"
fi

x11_fill_in "$win" "[lsc]y[lsc]"     # first with a count that does not convert
x11_click 330 326                   # Create Uniform: "Error: Check ID Line"
box=$(x11_wait_for "Orvane Officer Uniforms")
sleep 0.5
if [ -n "$wm" ]; then
  read -r box_count box_left box_width < <(title_text "$box")
  read -r _ _ box_frame_width _ < <(x11_frame "$box")
fi
xdotool key Return
x11_wait_gone "Orvane Officer Uniforms"

x11_click 160 353                   # the medal list again
xdotool key ctrl+a
xdotool type --delay 15 "[valor][svc]x2[campaign][lsc]"
x11_click 330 326                   # Create Uniform
x11_click 330 345                   # Save Uniform
x11_wait_for "Save Uniform" >/dev/null
sleep 0.5                           # the dialog takes keys only once it has settled
xdotool type --delay 10 "$work/from-window"
xdotool key Return
x11_wait_for "Orvane Officer Uniforms" >/dev/null   # "Saved to: ..."
sleep 0.3
xdotool key Return
x11_wait_gone "Orvane Officer Uniforms"

(cd "$work/pictures" && "$bin/orvane-compose" --id "FA Drennic" --uniform "Fleet Dress" \
  --medals "[valor][svc]x2[campaign][lsc]" --show-all --output "$work/from-composer.bmp") >/dev/null
cmp "$work/from-window.bmp" "$work/from-composer.bmp"

if [ -n "$wm" ]; then
  # The same caption on the wide main window, active as the box was, shows it whole.
  xprop -id "$win" -f _NET_WM_NAME 8u -set _NET_WM_NAME "Orvane Officer Uniforms"
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  sleep 0.5
  read -r ref_count _ ref_width < <(title_text "$win")
  [ "$box_count" -eq "$ref_count" ] && [ "$box_width" -eq "$ref_width" ] ||
    fail "the box's caption is cut: $box_count text pixels over $box_width," \
      "the whole caption $ref_count over $ref_width"
  [ "$box_left" -gt 0 ] || fail "the box's caption starts at the frame's edge"
  echo "box caption: $box_count text pixels over $box_width of a $box_frame_width pixel title bar"
fi

x11_click 330 369                   # Exit
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Exit"
echo "PASS: the window's saved uniform equals the composer's${wm:+ (under $wm)}"
