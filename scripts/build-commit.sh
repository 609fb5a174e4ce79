#!/usr/bin/env bash
# build-commit.sh COMMIT DIR: the server of an earlier commit, built in DIR/build from that
# commit's own files (DIR/src), for measuring today's build against it. Built again only when
# DIR holds another commit.
set -euo pipefail
commit=$(git rev-parse --verify "$1^{commit}")
dir=$2
jobs=$(nproc 2>/dev/null || echo 2)
if [[ "$(cat "$dir/commit" 2>/dev/null)" != "$commit" ]]; then
  rm -rf "$dir"
  mkdir -p "$dir/src"
  git archive "$commit" | tar -x -C "$dir/src"
  cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_TESTS=OFF \
    -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_APP=OFF >/dev/null
fi
cmake --build "$dir/build" -j"$jobs" --target orvane-serve orvane-make-photo >/dev/null
echo "$commit" >"$dir/commit"
