#!/usr/bin/env bash
# Starts the program on the sample data set. Without a display, composes a sample uniform with
# orvane-compose instead and says where it was saved.
set -euo pipefail
build=$(realpath "${1:-build}")
cd "$(dirname "$0")/../sample"
mkdir -p temp

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/bin/orvane-uniforms"
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): composing a sample uniform instead."
out="$build/sample-uniform.bmp"
"$build/bin/orvane-compose" --id "FA Drennic" --uniform "Fleet Dress" \
  --medals "[valor][svc]x2[campaign][merit][lsc]" --show-all --output "$out"
echo "Open $out with any picture viewer to see it."
