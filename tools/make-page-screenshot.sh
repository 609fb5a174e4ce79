#!/usr/bin/env bash
# Takes docs/members.md's picture of the members' page: orvane-serve on the sample data and headless
# Chromium opening a link with the sample uniform's inputs, which composes it.
# Usage: tools/make-page-screenshot.sh BIN_DIR OUTPUT.png
set -euo pipefail
bin=$(realpath "$1")
output=$(realpath -m "$2")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/orvane-serve" --listen 127.0.0.1:0 --data "$source_dir/sample/data.ini" \
  --root "$source_dir/sample" >"$work/log" 2>"$work/address" &
server=$!
for _ in $(seq 50); do grep -q Listening "$work/address" && break; sleep 0.1; done
url=$(sed -n 's/^Listening on //p' "$work/address")
[ -n "$url" ] || { cat "$work/address" >&2; exit 1; }
inputs='id=FA%20Drennic&uniform=Fleet%20Dress&medals=%5Bvalor%5D%5Bsvc%5Dx2%5Bcampaign%5D%5Bmerit%5D%5Blsc%5D&all=1'
timeout 60 chromium --headless=new --no-sandbox --disable-gpu --no-first-run \
  --user-data-dir="$work/profile" --hide-scrollbars --force-device-scale-factor=1 \
  --window-size=760,1100 --virtual-time-budget=15000 --screenshot="$output" "$url?$inputs" \
  >/dev/null 2>&1
echo "Saved $output"
