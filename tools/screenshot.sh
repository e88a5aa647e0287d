#!/usr/bin/env bash
# Makes docs/screenshot.png: the real window of the demo on a virtual
# 1280 x 800 screen. Usage: tools/screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
drive="$(mktemp -d "$PWD/$build/shot-drive-XXXXXX")"
trap 'rm -rf "$drive"' EXIT
mkdir -p "$drive/TEST"
"$build/tools/config/kvarelon-config" build docs/examples/bulevi.toml -o "$drive/TEST/BULEVI.CFG" >/dev/null
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tools/probe/kvarelon-probe" --screenshot docs/screenshot.png \
  --drive-root "$drive"
echo "docs/screenshot.png"
