#!/usr/bin/env bash
# Fuzzes the configuration file reader for a bounded time.
#
#   tools/fuzz.sh [seconds]        default 60
#
# Builds tests/fuzz with clang (libFuzzer, AddressSanitizer, UBSan) in
# $KVARELON_FUZZ_BUILD (default build-fuzz), runs it on a copy of the seed
# corpus tests/fuzz/corpus, and fails when it finds anything. Each finding is
# kept in tests/fuzz/regressions/, which the ordinary tests replay; commit it
# with the fix.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVARELON_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-60}

CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target kvarelon_fuzz_config_reader

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/found"
cp "$root"/tests/fuzz/corpus/* "$work/corpus/"

status=0
"$build/kvarelon_fuzz_config_reader" "$work/corpus" \
  -max_total_time="$seconds" -max_len=6000 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/found/" -print_final_stats=1 || status=$?

shopt -s nullglob
found=("$work"/found/*)
if ((${#found[@]} > 0)); then
  for f in "${found[@]}"; do
    cp "$f" "$root/tests/fuzz/regressions/$(basename "$f")"
    echo "fuzz.sh: finding kept as tests/fuzz/regressions/$(basename "$f")" >&2
  done
  exit 1
fi
if ((status != 0)); then
  echo "fuzz.sh: the fuzzer stopped with status $status" >&2
  exit "$status"
fi
echo "fuzz.sh: no findings in ${seconds} s"
