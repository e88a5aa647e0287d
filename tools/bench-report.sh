#!/usr/bin/env bash
# Class report benchmark: the real kvarelon-results report over classes of
# 30 and 10,000 results files (each written by the engine's own runs of the
# compiled test), over 100,000 (the 10,000 ten times over) and over
# 1,000,000 (a hundred times over), hard-linked into one folder per
# "workstation" as a lab's files are collected; and beside it, in the same
# run, a pandas script computing the same figures (tools/bench_report_pandas.py).
#
# For each class: wall and CPU time (user and system) and peak memory of
# reading and computing alone, of the page, and of every output (page,
# workbook, CSV); the CPU per 1,000 files shows whether the time grows in
# line with the files.
#
# Usage: tools/bench-report.sh [BUILD_DIR] [RUNS] [LARGEST]
#   BUILD_DIR  an optimised build (RelWithDebInfo or Release); default "build"
#   RUNS       runs of each measure, the median reported; default 3 (the
#              million files once: a run takes a minute)
#   LARGEST    the largest class: 100000 or 1000000; default 1000000
# PANDAS_LARGEST=N (default 100000) is the largest class the pandas script
# reads: over a million files it takes many minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-3}"
largest="${3:-1000000}"
pandas_largest="${PANDAS_LARGEST:-100000}"
tool="$build/tools/results/kvarelon-results"
maker="$build/tests/report/kvarelon_make_class"
[ -x "$tool" ] && [ -x "$maker" ] || { echo "build first: $tool or $maker is missing" >&2; exit 1; }
python=/usr/bin/python3
have_pandas=1
"$python" -c 'import pandas' 2>/dev/null || { have_pandas=0; echo "pandas is missing (python3-pandas): the pandas lines are left out" >&2; }

work="$(mktemp -d "$PWD/$build/bench-report-XXXXXX")"
trap 'rm -rf "$work"' EXIT
sizes=(30 10000 100000)
[ "$largest" -ge 1000000 ] && sizes+=(1000000)
for n in 30 10000; do
  "$maker" "$work/class-$n" "$n" 11
done
mkdir "$work/class-100000"
for i in $(seq -w 1 10); do cp -al "$work/class-10000" "$work/class-100000/PC$i"; done
if [ "$largest" -ge 1000000 ]; then
  mkdir "$work/class-1000000"
  for i in $(seq -w 1 100); do cp -al "$work/class-10000" "$work/class-1000000/PC$i"; done
fi

echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%d MiB", $2 / 1024 }' /proc/meminfo), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "build: $build ($(grep -m1 CMAKE_BUILD_TYPE "$build/CMakeCache.txt" | cut -d= -f2))"

# One line per measure: the median of the runs' wall seconds (min, max),
# CPU seconds (user + system) and peak RSS; CPU per 1,000 files.
summary=()
measure() {
  local label="$1" n="$2" count="$3"; shift 3
  local times=() cpus=() rss=()
  for _ in $(seq "$count"); do
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null
    read -r t u s m < "$work/time"
    times+=("$t"); cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')"); rss+=("$m")
  done
  local mid=$(((count + 1) / 2)) t c m
  t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "${mid}p")
  c=$(printf '%s\n' "${cpus[@]}" | sort -n | sed -n "${mid}p")
  m=$(printf '%s\n' "${rss[@]}" | sort -n | sed -n "${mid}p")
  printf '  %-30s runs=%d wall s: %s (min %s, max %s); CPU s: %s (%.3f per 1,000 files); peak RSS: %d MiB\n' \
    "$label" "$count" "$t" "$(printf '%s\n' "${times[@]}" | sort -n | head -1)" \
    "$(printf '%s\n' "${times[@]}" | sort -n | tail -1)" "$c" "$(awk -v c="$c" -v n="$n" 'BEGIN { print c * 1000 / n }')" \
    "$((m / 1024))"
  summary+=("$(printf '%-9s %-30s CPU %8.2f s  %7.3f s per 1,000  %6d MiB' "$n" "$label" "$c" \
    "$(awk -v c="$c" -v n="$n" 'BEGIN { print c * 1000 / n }')" "$((m / 1024))")")
}

for n in "${sizes[@]}"; do
  dir="$work/class-$n"
  count="$runs"
  [ "$n" -ge 1000000 ] && count=1
  echo "class of $n: $(find "$dir" -type f | wc -l) files, $(du -sk --count-links "$dir" | cut -f1) KiB"
  measure "read and compute only" "$n" "$count" "$tool" report "$dir" -o ""
  measure "page" "$n" "$count" "$tool" report "$dir" -o "$work/r$n.html"
  rm -rf "$work/csv$n"
  measure "page, workbook and CSV" "$n" "$count" "$tool" report "$dir" -o "$work/r$n.html" --xlsx "$work/r$n.xlsx" --csv "$work/csv$n"
  echo "  output: page $(du -k "$work/r$n.html" | cut -f1) KiB, workbook $(du -k "$work/r$n.xlsx" | cut -f1) KiB, CSV $(du -sk "$work/csv$n" | cut -f1) KiB"
  if [ "$have_pandas" = 1 ] && [ "$n" -ge 10000 ] && [ "$n" -le "$pandas_largest" ]; then
    measure "pandas script" "$n" "$count" "$python" tools/bench_report_pandas.py "$dir" "$work/pandas$n"
  fi
done

echo
echo "growth (files, measure, CPU, CPU per 1,000 files, peak memory):"
printf '  %s\n' "${summary[@]}"
