#!/usr/bin/env bash
# Starts the program on the sample data set. When no display can be opened, composes a sample
# uniform with orvane-compose instead, says why, and says where it was saved.
set -euo pipefail
build=$(realpath "${1:-build}")
cd "$(dirname "$0")/../sample"
mkdir -p temp

# Finds the display to start on: sets `display` to "x11" or "wayland" when one can be opened (X
# first, as Qt tries it first), else `reason` to why neither can.
display=""
reason=""
find_display() {
  local socket
  if [ -n "${DISPLAY:-}" ]; then
    # Qt ends in an abort when it cannot open the display: find out first.
    if ! command -v xdpyinfo >/dev/null || xdpyinfo >/dev/null 2>&1; then
      display=x11
      return
    fi
    reason="Cannot open display $DISPLAY"
  fi
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    socket=$WAYLAND_DISPLAY
    [[ $socket == /* ]] || socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket"
    if [ -S "$socket" ]; then
      display=wayland
      return
    fi
    reason="${reason:+$reason; }Cannot open Wayland display $WAYLAND_DISPLAY (no socket $socket)"
  fi
  [ -n "$reason" ] || reason="No display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
}

find_display
case $display in
  x11) exec "$build/bin/orvane-uniforms" ;;
  # Qt would try first an X display it cannot open, and abort.
  wayland) QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-wayland} exec "$build/bin/orvane-uniforms" ;;
esac

echo "$reason: composing a sample uniform instead."
out="$build/sample-uniform.bmp"
"$build/bin/orvane-compose" --id "FA Drennic" --uniform "Fleet Dress" \
  --medals "[valor][svc]x2[campaign][merit][lsc]" --show-all --output "$out"
echo "Open $out with any picture viewer to see it."
