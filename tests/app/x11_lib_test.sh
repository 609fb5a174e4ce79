#!/usr/bin/env bash
# x11_start leaves a test's own exit handler in place: the test's scratch folder and the X
# server's both go when the test ends, whether it passes or fails.
# Usage: x11_lib_test.sh
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=x11_lib.sh
. "$here/x11_lib.sh"
x11_need Xvfb

if [ "${1:-}" = inner ]; then  # inner pass|fail: a test with a handler of its own
  mine=$(mktemp -d "${TMPDIR:-/tmp}/orvane_x11_lib_test_XXXXXX")
  finish() {
    x11_cleanup
    rm -rf "$mine"
  }
  trap finish EXIT
  x11_start 320x240
  echo "$mine $x11_work ${x11_pids[0]}"
  [ "$2" = pass ]
  exit 0
fi

for ending in pass fail; do
  # Read once the inner test has ended, handler and all.
  shown=$("$0" inner "$ending" || true)
  read -r mine x11 server <<<"$shown"
  [ -n "${server:-}" ] || { echo "FAIL ($ending): the inner test did not start"; exit 1; }
  left=()
  for folder in "$mine" "$x11"; do [ ! -e "$folder" ] || left+=("$folder"); done
  if [ ${#left[@]} -gt 0 ]; then
    rm -rf "${left[@]}"
    echo "FAIL ($ending): left behind: ${left[*]}"
    exit 1
  fi
done
echo "PASS: a test's own exit handler runs, and its folder and the X server's go"
