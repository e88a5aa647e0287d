#!/usr/bin/env bash
# Start-up benchmark: the time from process start to the first painted
# window and the peak memory of Kvarelon, against an empty maximized Qt window
# on the same machine in the same run, on a virtual X screen.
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
    "$probe" "$@" --drive-root "$drive" 2>/dev/null | grep first_paint_ms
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
measure --empty-window > "$out.empty"
measure --first-paint > "$out.kvarelon"
summarize "empty window" "$out.empty"
summarize "kvarelon" "$out.kvarelon"
