#!/usr/bin/env bash
# The real window on a virtual 1280 x 800 screen.
# Usage: tools/screenshot.sh [BUILD_DIR]          docs/screenshot.png: the reference
#            test's start screen
#        tools/screenshot.sh --small [BUILD_DIR]  BUILD_DIR/screenshot.png: the small
#            test's first question with its picture beside it (a build of content/small,
#            build-small by default, as tools/demo.sh --small makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=--screenshot
config=docs/examples/bulevi.toml
identifier=BULEVI
default_build=build
shot=docs/screenshot.png
if [ "${1:-}" = "--small" ]; then
  shift
  mode=--screenshot-run
  config=docs/examples/small.toml
  identifier=MALAK-TEST_1
  default_build=build-small
fi
build="${1:-$default_build}"
[ "$mode" = --screenshot-run ] && shot="$build/screenshot.png"
drive="$(mktemp -d "$PWD/$build/shot-drive-XXXXXX")"
trap 'rm -rf "$drive"' EXIT
mkdir -p "$drive/TEST"
"$build/tools/config/kvarelon-config" build "$config" -o "$drive/TEST/$identifier.CFG" >/dev/null
xvfb-run -a -s "-screen 0 1280x800x24" "$build/tools/probe/kvarelon-probe" "$mode" "$shot" \
  --drive-root "$drive"
echo "$shot"
