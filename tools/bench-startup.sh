#!/usr/bin/env bash
# Start-up benchmark: the time from process start to the first painted
# window and the peak memory of Kvarelon, against an empty maximized Qt window
# on the same machine in the same run, on a virtual X screen. Kvarelon starts
# three times over: with the teacher's normal configuration (3984 bytes), with
# the largest file it accepts (the same records followed by blank ones up to
# 1 MiB; only the first 83 are read) and with an oversized one of 50 MiB,
# which it refuses with message 1 (then the first window painted is that
# message box).
# Usage: tools/bench-startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-15}"
probe="$build/tools/probe/kvarelon-probe"
tool="$build/tools/config/kvarelon-config"
[ -x "$probe" ] && [ -x "$tool" ] || { echo "build first: $probe or $tool is missing" >&2; exit 1; }

if [ -z "${KVARELON_BENCH_INNER:-}" ]; then
  # Once more, on a virtual screen of its own.
  KVARELON_BENCH_INNER=1 exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$build" "$runs"
fi

drive="$(mktemp -d "$PWD/$build/bench-drive-XXXXXX")"
trap 'rm -rf "$drive"' EXIT
mkdir -p "$drive/TEST"
"$tool" build docs/examples/bulevi.toml -o "$drive/TEST/BULEVI.CFG" >/dev/null

# One line per run: "<label> first_paint_ms=<t> peak_rss_kb=<m>".
measure() {
  for _ in $(seq "$runs"); do
    rm -f "$drive"/TEST/BULEVI.0AS  # the probe leaves the program without its own end
    # A refused start ends with status 1 after the message box was painted.
    { "$probe" "$@" --drive-root "$drive" 2>/dev/null || true; } | grep first_paint_ms
  done
}

summarize() {
  local label="$1" file="$2"
  local times rss n
  times=$(sed 's/.*first_paint_ms=\([0-9.]*\).*/\1/' "$file" | sort -n)
  rss=$(sed 's/.*peak_rss_kb=\([0-9]*\).*/\1/' "$file" | sort -n)
  n=$(echo "$times" | wc -l)
  printf '%-13s runs=%d first paint ms: median %s (min %s, max %s); peak RSS KiB: median %s\n' \
    "$label" "$n" "$(echo "$times" | sed -n "$(((n + 1) / 2))p")" "$(echo "$times" | head -1)" \
    "$(echo "$times" | tail -1)" "$(echo "$rss" | sed -n "$(((n + 1) / 2))p")"
}

out="$drive/runs"
cfg="$drive/TEST/BULEVI.CFG"
cp "$cfg" "$drive/normal.cfg"
measure --empty-window > "$out.empty"
measure --first-paint > "$out.kvarelon"
# 21845 records of 48 bytes: the largest whole number of records in 1 MiB.
cp "$drive/normal.cfg" "$cfg" && truncate -s $((21845 * 48)) "$cfg"
measure --first-paint > "$out.largest"
# Just under 50 MiB and a whole number of records, so that only its size is wrong.
cp "$drive/normal.cfg" "$cfg" && truncate -s $((1092266 * 48)) "$cfg"
measure --first-paint > "$out.oversized"
summarize "empty window" "$out.empty"
summarize "kvarelon" "$out.kvarelon"
summarize "1 MiB config" "$out.largest"
summarize "50 MiB config" "$out.oversized"
