#!/usr/bin/env bash
# Drives the real program in a real X server: types an ID line and medals, picks a uniform, clicks
# Create Uniform, saves through the real dialog, compares the file with orvane-compose's, then Exit.
# Usage: x11_smoke_test.sh BIN_DIR SAMPLE_DIR
set -euo pipefail
bin=$1
sample=$2
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

# No "." in the folder's path, so that Save appends ".bmp" as it would in a home folder.
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane_smoke_XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$sample/." "$work/pictures"
mkdir -p "$work/pictures/temp"

# Xvfb picks a free display and reports it.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

wait_for() {  # wait_for WINDOW_NAME: prints the window id
  for _ in $(seq 100); do
    if id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) && [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "FAIL: no window named '$1'" >&2
  return 1
}

(cd "$work/pictures" && exec "$bin/orvane-uniforms") >"$work/app.log" 2>&1 &
app_pid=$!
win=$(wait_for "Orvane Uniforms - ")
read -r x0 y0 < <(xdotool getwindowgeometry "$win" | awk '/Position/ { split($2, p, ","); print p[1], p[2] }')

click() { xdotool mousemove $((x0 + $1)) $((y0 + $2)) click 1; sleep 0.3; }

click 160 326                       # the ID line
xdotool type --delay 15 "FA Drennic"
click 160 353                       # the medal list
xdotool type --delay 15 "[valor][svc]x2[campaign][lsc]"
xdotool key Tab Down Tab space      # first uniform, Show all Medals
sleep 0.3
click 330 326                       # Create Uniform
click 330 345                       # Save Uniform
wait_for "Save Uniform" >/dev/null
sleep 0.5                           # the dialog takes keys only once it has settled
xdotool type --delay 10 "$work/from-window"
xdotool key Return
wait_for "Orvane Officer Uniforms" >/dev/null   # "Saved to: ..."
sleep 0.3
xdotool key Return
sleep 0.3

(cd "$work/pictures" && "$bin/orvane-compose" --id "FA Drennic" --uniform "Fleet Dress" \
  --medals "[valor][svc]x2[campaign][lsc]" --show-all --output "$work/from-composer.bmp") >/dev/null
cmp "$work/from-window.bmp" "$work/from-composer.bmp"

click 330 369                       # Exit
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "FAIL: the program did not end on Exit"
  exit 1
fi
app_pid=""
echo "PASS: the window's saved uniform equals the composer's"
