#!/usr/bin/env bash
# `make run` where no display can be opened: scripts/run.sh says why in one line and composes the
# sample uniform instead of starting the program (which would end in Qt's abort).
# Usage: run_script_test.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$(realpath "$1")
bin=$(realpath "$2")

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane_run_XXXXXX")
trap 'rm -rf "$work"' EXIT
# A copy of the tree's scripts and sample, so that the run writes only into the scratch folder.
mkdir -p "$work/tree/scripts" "$work/build"
cp "$source_dir/scripts/run.sh" "$work/tree/scripts/"
cp -r "$source_dir/sample" "$work/tree/sample"
ln -s "$bin" "$work/build/bin"

# A display number that no X server holds.
gone=90
while [ -e "/tmp/.X11-unix/X$gone" ] || [ -e "/tmp/.X$gone-lock" ]; do gone=$((gone + 1)); done

status=0
check() {  # check NAME EXPECTED_REASON ENV...
  local name=$1 reason=$2
  shift 2
  rm -f "$work/build/sample-uniform.bmp"
  local out
  if ! out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" "$work/tree/scripts/run.sh" "$work/build" 2>&1); then
    echo "FAIL ($name): run.sh failed: $out"
    status=1
    return
  fi
  local first=${out%%$'\n'*}
  if [ "$first" != "$reason: composing a sample uniform instead." ]; then
    echo "FAIL ($name): first line is '$first'"
    status=1
  elif [ "$(head -c 2 "$work/build/sample-uniform.bmp" 2>/dev/null)" != "BM" ]; then
    echo "FAIL ($name): no sample uniform saved; said: $out"
    status=1
  else
    echo "ok ($name): $first"
  fi
}

check "no display" "No display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
if command -v xdpyinfo >/dev/null; then
  check "X server gone" "Cannot open display :$gone" DISPLAY=":$gone"
else
  echo "skipped (X server gone): xdpyinfo is not installed (scripts/install-deps.sh installs it)"
fi
check "Wayland socket gone" \
  "Cannot open Wayland display orvane-gone (no socket $work/orvane-gone)" \
  WAYLAND_DISPLAY=orvane-gone XDG_RUNTIME_DIR="$work"
if command -v xdpyinfo >/dev/null; then
  check "both gone" \
    "Cannot open display :$gone; Cannot open Wayland display orvane-gone (no socket $work/orvane-gone)" \
    DISPLAY=":$gone" WAYLAND_DISPLAY=orvane-gone XDG_RUNTIME_DIR="$work"
fi
exit $status
