#!/usr/bin/env bash
# Takes docs/keepers.md's picture of the keeper's contact sheet: orvane-compose --check --sheet on a
# copy of the sample data whose first rip is placed too low, opened from disk in headless Chromium.
# Usage: tools/make-sheet-screenshot.sh BIN_DIR OUTPUT.png
set -euo pipefail
bin=$(realpath "$1")
output=$(realpath -m "$2")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -r "$source_dir/sample" "$work/club"
sed -i 's/^ens\.riptop=100$/ens.riptop=290/' "$work/club/data.ini"
(cd "$work/club" && "$bin/orvane-compose" --check --sheet ../sheet.html --data data.ini >/dev/null ||
  true)
[ -s "$work/sheet.html" ] || { echo "no sheet was written" >&2; exit 1; }
sandbox=
[ "$(id -u)" = 0 ] && sandbox=--no-sandbox
timeout 60 chromium --headless=new $sandbox --disable-gpu --no-first-run \
  --user-data-dir="$work/profile" --hide-scrollbars --force-device-scale-factor=1 \
  --window-size=940,800 --virtual-time-budget=5000 --screenshot="$output" \
  "file://$work/sheet.html" >/dev/null 2>&1
echo "Saved $output"
