#!/usr/bin/env bash
# Starts the program on the sample data set. When no display can be opened, composes a sample
# uniform with orvane-compose instead, says why, and says where it was saved.
set -euo pipefail
build=$(realpath "${1:-build}")
cd "$(dirname "$0")/../sample"
mkdir -p temp

# Prints why no display can be opened; prints nothing when one can.
why_no_display() {
  if [ -n "${DISPLAY:-}" ]; then
    # Qt ends in an abort when it cannot open the display: find out first.
    if command -v xdpyinfo >/dev/null && ! xdpyinfo >/dev/null 2>&1; then
      echo "Cannot open display $DISPLAY"
    fi
  elif [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local socket=$WAYLAND_DISPLAY
    [[ $socket == /* ]] || socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket"
    [ -S "$socket" ] || echo "Cannot open Wayland display $WAYLAND_DISPLAY (no socket $socket)"
  else
    echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
  fi
}

reason=$(why_no_display)
if [ -z "$reason" ]; then
  exec "$build/bin/orvane-uniforms"
fi

echo "$reason: composing a sample uniform instead."
out="$build/sample-uniform.bmp"
"$build/bin/orvane-compose" --id "FA Drennic" --uniform "Fleet Dress" \
  --medals "[valor][svc]x2[campaign][merit][lsc]" --show-all --output "$out"
echo "Open $out with any picture viewer to see it."
