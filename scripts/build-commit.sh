#!/usr/bin/env bash
# build-commit.sh COMMIT DIR: the server of an earlier commit, built in DIR/build from that
# commit's own files (DIR/src), for measuring today's build against it. Built again only when
# DIR holds another commit. A shallow clone fetches the commit first; exits 3 when it cannot.
set -euo pipefail
wanted=$1
dir=$2
jobs=$(nproc 2>/dev/null || echo 2)
if ! git cat-file -e "$wanted^{commit}" 2>/dev/null; then
  git fetch --quiet origin "$wanted" 2>/dev/null || git fetch --quiet --unshallow 2>/dev/null || true
fi
if ! commit=$(git rev-parse --verify --quiet "$wanted^{commit}"); then
  echo "build-commit.sh: commit $wanted is not in this clone, and could not be fetched" >&2
  exit 3
fi
if [[ "$(cat "$dir/commit" 2>/dev/null)" != "$commit" ]]; then
  rm -rf "$dir"
  mkdir -p "$dir/src"
  git archive "$commit" | tar -x -C "$dir/src"
  cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BUILD_TESTS=OFF \
    -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_APP=OFF >/dev/null
fi
cmake --build "$dir/build" -j"$jobs" --target orvane-serve orvane-make-photo >/dev/null
echo "$commit" >"$dir/commit"
