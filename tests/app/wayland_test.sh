#!/usr/bin/env bash
# The program in a session with only Wayland: a headless weston, no DISPLAY. The real program
# starts and stays up, also through `make run`'s script with an X display that cannot be opened;
# the window driven from inside (wayland_driver) composes the sample uniform, saves what
# orvane-compose saves, and ends by Exit.
# Usage: wayland_test.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$(realpath "$1")
bin=$(realpath "$2")
sample=$source_dir/sample
here=$(dirname "$0")
# shellcheck source=x11_lib.sh
. "$here/x11_lib.sh"
x11_need weston
[ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland*' -print -quit 2>/dev/null)" ] || {
  echo "SKIP: Qt's Wayland plugin is not installed (scripts/install-deps.sh installs qt6-wayland)"
  exit 77
}

fail() {
  echo "FAIL: $*"
  exit 1
}

x11_work=$(mktemp -d "${TMPDIR:-/tmp}/orvane_wayland_XXXXXX")
trap x11_cleanup EXIT
work=$x11_work
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR XDG_SESSION_TYPE
export WAYLAND_DISPLAY=wayland-orvane
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
  >"$work/weston.log" 2>&1 &
x11_pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || fail "weston did not start: $(cat "$work/weston.log")"

cp -r "$sample/." "$work/pictures"
mkdir -p "$work/pictures/temp"

# The real program: up after two seconds, not ended by a missing platform.
stays_up() {  # stays_up HOW COMMAND...
  local how=$1 pid
  shift
  "$@" >"$work/app.log" 2>&1 &
  pid=$!
  x11_pids+=("$pid")
  sleep 2
  kill -0 "$pid" 2>/dev/null || fail "$how: the program ended: $(cat "$work/app.log")"
  [ "$(readlink "/proc/$pid/exe")" = "$bin/orvane-uniforms" ] || fail "$how: not the program runs"
  kill "$pid"
  echo "ok: $how starts the program"
}
stays_up "the program" sh -c 'cd "$1" && exec "$2"' sh "$work/pictures" "$bin/orvane-uniforms"
# make run's script, on a copy of the tree, with an X display that is gone.
mkdir -p "$work/tree/scripts" "$work/build"
cp "$source_dir/scripts/run.sh" "$work/tree/scripts/"
cp -r "$sample" "$work/tree/sample"
ln -s "$bin" "$work/build/bin"
gone=90
while [ -e "/tmp/.X11-unix/X$gone" ] || [ -e "/tmp/.X$gone-lock" ]; do gone=$((gone + 1)); done
stays_up "make run with the X display gone" env DISPLAY=":$gone" "$work/tree/scripts/run.sh" \
  "$work/build"

(cd "$work/pictures" && "$bin/wayland_driver" "$(realpath "$sample/data.ini")" \
  "$work/from-window.bmp") >"$work/driver.log" 2>&1 || fail "the window: $(cat "$work/driver.log")"
x11_compose_sample "$bin" "$work/pictures" "$work/from-composer.bmp"
cmp "$work/from-window.bmp" "$work/from-composer.bmp" || fail "the saved uniforms differ"
echo "PASS: with only Wayland the window starts, composes the sample and ends by Exit"
