#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time from a copy of its seed
# corpus. A finding stops the run; its input is left in build-fuzz/findings/TARGET/.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then  # every fuzz/NAME_fuzz.cpp
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" _fuzz.cpp)"); done
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DORVANE_FUZZ=ON -DORVANE_BUILD_APP=OFF \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

status=0
for target in "${targets[@]}"; do
  work=build-fuzz/work/$target
  findings=build-fuzz/findings/$target
  rm -rf "$work"
  mkdir -p "$work" "$findings"
  cp -r "fuzz/corpus/$target/." "$work/"
  echo "== $target: $seconds s"
  if ! ASAN_OPTIONS=detect_leaks=1 "build-fuzz/bin/${target}_fuzz" "$work" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$findings/" -print_final_stats=1 2>"build-fuzz/$target.log"; then
    echo "FINDING in $target: see build-fuzz/$target.log and $findings/"
    tail -40 "build-fuzz/$target.log"
    status=1
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE" "build-fuzz/$target.log" || true
done
exit $status
