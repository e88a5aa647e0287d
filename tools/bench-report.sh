#!/usr/bin/env bash
# Class report benchmark: the real kvarelon-results report over a class of
# 30 results files, over 10,000 (a whole school's year), each written by the
# engine's own runs of the compiled test, and over 100,000: the 10,000 ten
# times over, hard-linked into one folder per "workstation" as a lab's files
# are collected. Reports the wall and CPU time and the peak memory of each
# run, and those of reading and computing alone (page, workbook and CSV left
# out).
# Usage: tools/bench-report.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-3}"
tool="$build/tools/results/kvarelon-results"
maker="$build/tests/report/kvarelon_make_class"
[ -x "$tool" ] && [ -x "$maker" ] || { echo "build first: $tool or $maker is missing" >&2; exit 1; }

work="$(mktemp -d "$PWD/$build/bench-report-XXXXXX")"
trap 'rm -rf "$work"' EXIT
for n in 30 10000; do
  "$maker" "$work/class-$n" "$n" 11
done
mkdir "$work/class-100000"
for i in $(seq -w 1 10); do cp -al "$work/class-10000" "$work/class-100000/PC$i"; done

# One line per run: wall seconds, CPU seconds (user and system) and peak
# RSS in KiB.
measure() {
  local label="$1"; shift
  local times=() cpus=() rss=()
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$tool" report "$@" >/dev/null
    read -r t u s m < "$work/time"
    times+=("$t"); cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')"); rss+=("$m")
  done
  local sorted_t sorted_c sorted_m mid
  sorted_t=$(printf '%s\n' "${times[@]}" | sort -n)
  sorted_c=$(printf '%s\n' "${cpus[@]}" | sort -n)
  sorted_m=$(printf '%s\n' "${rss[@]}" | sort -n)
  mid=$(((runs + 1) / 2))
  printf '%-34s runs=%d wall s: median %s (min %s, max %s); CPU s: median %s; peak RSS MiB: median %d\n' \
    "$label" "$runs" "$(echo "$sorted_t" | sed -n "${mid}p")" "$(echo "$sorted_t" | head -1)" \
    "$(echo "$sorted_t" | tail -1)" "$(echo "$sorted_c" | sed -n "${mid}p")" \
    "$(( $(echo "$sorted_m" | sed -n "${mid}p") / 1024 ))"
}

for n in 30 10000 100000; do
  files="$(find "$work/class-$n" -type f | wc -l)"
  bytes="$(du -sk "$work/class-$n" | cut -f1)"
  echo "class of $n: $files files, $bytes KiB"
  measure "  read and compute only" "$work/class-$n" -o ""
  measure "  page" "$work/class-$n" -o "$work/r$n.html"
  measure "  page, workbook and CSV" "$work/class-$n" -o "$work/r$n.html" --xlsx "$work/r$n.xlsx" --csv "$work/csv$n"
  echo "  output: page $(du -k "$work/r$n.html" | cut -f1) KiB, workbook $(du -k "$work/r$n.xlsx" | cut -f1) KiB"
done
