#!/usr/bin/env bash
# The real window on a virtual 1280 x 800 screen.
# Usage: tools/screenshot.sh [BUILD_DIR]          docs/screenshot.png: the reference
#            test's start screen
#        tools/screenshot.sh --small [BUILD_DIR]  BUILD_DIR/screenshot.png: the small
#            test's first question with its picture beside it (a build of content/small,
#            build-small by default, as tools/demo.sh --small makes it)
#        tools/screenshot.sh --preview [BUILD_DIR] docs/preview.png: kvarelon-author's
#            preview of content/small, straight from the folder
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--preview" ]; then
  build="${2:-build}"
  out="$("$build/tools/author/kvarelon-author" preview content/small --prepare-only \
    --runner "$build/src/app/kvarelon-runner")"
  drive="${out##* temporary drive }"
  trap 'rm -rf "$drive"' EXIT
  # The preview's own program on its own drive, under a window manager so
  # that the caption shows, at its first question (the preview needs no
  # name), shot once the question is up and has had a moment to paint.
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    openbox --sm-disable & wm=$!
    "$1/kvarelon-preview" --drive-root "$1" & program=$!
    window=$(xdotool search --sync --onlyvisible --name "ПРЕГЛЕД" | head -1)
    xdotool windowactivate --sync "$window" mousemove --window "$window" 1135 682 click 1
    sleep 2
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > docs/preview.png
    kill "$program" "$wm"' _ "$drive"
  echo docs/preview.png
  exit 0
fi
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
