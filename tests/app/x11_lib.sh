# Helpers for the tests that drive the real program in Xvfb, sourced by them. Each test calls
# x11_start first; everything it started ends with the test. A test with an exit handler of its
# own calls x11_cleanup from it: x11_start then leaves that handler in place.
# shellcheck shell=bash

x11_need() {  # x11_need TOOL...: skips the test when a tool is missing
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
      exit 77
    fi
  done
}

x11_work=""
x11_pids=()
x11_cleanup() {
  local pid
  for pid in "${x11_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${x11_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # X11_KEEP=1 keeps the scratch folder, screenshots included, to look at.
  if [ -n "$x11_work" ] && [ -z "${X11_KEEP:-}" ]; then rm -rf "$x11_work"; fi
}

# x11_start WIDTHxHEIGHT [WINDOW_MANAGER]: a fresh X server (and window manager), DISPLAY set to
# it, and a scratch folder in $x11_work with no "." in its path.
x11_start() {
  x11_work=$(mktemp -d "${TMPDIR:-/tmp}/orvane_x11_XXXXXX")
  # Replacing the test's own handler would leave its scratch folders behind.
  [ -n "$(trap -p EXIT)" ] || trap x11_cleanup EXIT
  # Xvfb picks a free display and reports it.
  exec 3>"$x11_work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  x11_pids+=($!)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$x11_work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$x11_work/display")"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR
  if [ -n "${2:-}" ]; then
    "$2" >"$x11_work/wm.log" 2>&1 &
    x11_pids+=($!)
    # A window manager announces itself on the root window once it runs.
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.1
    done
  fi
}

# x11_add_display WIDTHxHEIGHT: one more X server, for tests that drive two sessions at once; its
# display (":N") in x11_display. DISPLAY is left as it was.
x11_display=""
x11_add_display() {
  local file
  file=$(mktemp "$x11_work/display_XXXXXX")
  exec 3>"$file"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  x11_pids+=($!)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.1; done
  x11_display=":$(head -n1 "$file")"
}

# x11_wait_for NAME: prints the id of the visible window whose name contains NAME.
x11_wait_for() {
  local id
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

# x11_wait_gone NAME: waits until no visible window's name contains NAME.
x11_wait_gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "FAIL: the window '$1' stays open" >&2
  return 1
}

# x11_client WINDOW: prints "X Y WIDTH HEIGHT" of the window's own area on the root window.
x11_client() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^  Width/ { w = $NF } /^  Height/ { h = $NF } END { print x, y, w, h }'
}

# x11_frame_extents WINDOW: prints "LEFT RIGHT TOP BOTTOM" of the frame a window manager drew,
# "0 0 0 0" without one.
x11_frame_extents() {
  local line
  line=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep ' = ' || true)
  if [ -z "$line" ]; then
    echo "0 0 0 0"
  else
    echo "${line#* = }" | tr -d ','
  fi
}

# x11_frame WINDOW: prints "X Y WIDTH HEIGHT" of the window with its frame.
x11_frame() {
  local x y w h l r t b
  read -r x y w h < <(x11_client "$1")
  read -r l r t b < <(x11_frame_extents "$1")
  echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}

# x11_screen: prints "WIDTH HEIGHT" of the root window.
x11_screen() {
  xwininfo -root | awk '/^  Width/ { w = $NF } /^  Height/ { h = $NF } END { print w, h }'
}

# x11_click X Y: a click at (X, Y) of the layout in the window whose client area x11_fill_in
# found, scaled by x11_factor for high-density screens.
x11_factor=1
x11_x0=0
x11_y0=0
x11_click() {
  xdotool mousemove "$(awk -v o="$x11_x0" -v v="$1" -v f="$x11_factor" 'BEGIN { printf "%d", o + v * f }')" \
    "$(awk -v o="$x11_y0" -v v="$2" -v f="$x11_factor" 'BEGIN { printf "%d", o + v * f }')" click 1
  sleep 0.3
}

# x11_fill_in WINDOW MEDALS: types the ID line "FA Drennic" and MEDALS into the window, picks the
# first uniform and ticks Show all Medals, as a member would.
x11_fill_in() {
  read -r x11_x0 x11_y0 _ _ < <(x11_client "$1")
  x11_click 160 326                    # the ID line
  xdotool type --delay 15 "FA Drennic"
  x11_click 160 353                    # the medal list
  xdotool type --delay 15 "$2"
  xdotool key Tab Down Tab space       # the first uniform, Show all Medals
  sleep 0.3
}

# x11_save_in_dialog PATH: in the open Save Uniform dialog saves as PATH and closes the
# "Saved to: ..." box that follows.
x11_save_in_dialog() {
  x11_wait_for "Save Uniform" >/dev/null || return 1
  sleep 0.5                            # the dialog takes keys only once it has settled
  xdotool type --delay 10 "$1"
  xdotool key Return
  x11_wait_for "Orvane Officer Uniforms" >/dev/null || return 1
  sleep 0.3
  xdotool key Return
  x11_wait_gone "Orvane Officer Uniforms"
}

# The sample uniform the X tests compose: x11_compose_sample BIN_DIR PICTURES OUTPUT makes it with
# orvane-compose, as the window must.
x11_sample_medals="[valor][svc]x2[campaign][lsc]"
x11_compose_sample() {
  (cd "$2" && "$1/orvane-compose" --id "FA Drennic" --uniform "Fleet Dress" \
    --medals "$x11_sample_medals" --show-all --output "$3") >/dev/null
}
