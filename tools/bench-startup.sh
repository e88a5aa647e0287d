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
[ -x "$probe" ] || { echo "build first: $probe is missing" >&2; exit 1; }

drive="$(mktemp -d)"
trap 'rm -rf "$drive"' EXIT
mkdir -p "$drive/TEST"
if [ -x "$tool" ] && [ -f docs/examples/bulevi.toml ]; then
  "$tool" build docs/examples/bulevi.toml -o "$drive/TEST/BULEVI.CFG" >/dev/null
fi

measure() {
  for _ in $(seq "$runs"); do
    rm -f "$drive"/TEST/*.0AS
    "$probe" "$@" --drive-root "$drive" 2>/dev/null | grep first_paint_ms || true
  done
}
export -f measure
export probe drive runs
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  summarize() {
    awk -v label="$1" -F"[ =]" "{ t[NR]=\$3; m[NR]=\$5 } END {
      n = asort(t); asort(m);
      printf \"%-13s runs=%d first_paint_ms median=%.1f min=%.1f max=%.1f peak_rss_kb median=%d\n\",
             label, n, (n%2 ? t[(n+1)/2] : (t[n/2]+t[n/2+1])/2), t[1], t[n], m[int((n+1)/2)] }"
  }
  measure --empty-window | summarize empty-window
  measure --first-paint  | summarize kvarelon
'
