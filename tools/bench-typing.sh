#!/usr/bin/env bash
# Typing benchmark: is typing a written argument as fast on a disk whose
# syncs take 300 ms as on a fast one, and how many keystrokes does a kill
# right after the last one lose? The real program on a virtual X screen, its
# journal's syncs slowed by the test write shim, real X keystrokes.
#
# Usage: tools/bench-typing.sh [BUILD_DIR] [ROUNDS]   defaults: build 3
# Not a test: it prints figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath -m "${1:-build}")"
rounds="${2:-3}"
export KVARELON_PROGRAM="$build/src/app/kvarelon"
export KVARELON_CONFIG_TOOL="$build/tools/config/kvarelon-config"
export KVARELON_RESULTS_TOOL="$build/tools/results/kvarelon-results"
export KVARELON_PAUSE_SHIM="$build/tests/e2e/libkvarelon_pause_shim.so"
export KVARELON_E2E_DRIVES="$build/bench-drives"
for f in "$KVARELON_PROGRAM" "$KVARELON_CONFIG_TOOL" "$KVARELON_RESULTS_TOOL" "$KVARELON_PAUSE_SHIM"; do
  [ -e "$f" ] || { echo "build first: $f is missing" >&2; exit 1; }
done
cd tests/e2e
exec ./desktop-session.sh /usr/bin/python3 -W ignore::DeprecationWarning bench_typing.py "$rounds"
