#!/usr/bin/env bash
# Installs what is missing, builds, and runs Kvarelon on its built-in demo:
# the reference test with the example configuration, on a demo drive in
# build/demo-drive (the folder that stands for the root of the drive).
#
#   tools/demo.sh            the reference test "Булеви функции" (no pictures)
#   tools/demo.sh --small    the small test of content/small, whose questions
#                            carry pictures: question 1 a picture and an
#                            explanation picture revealed tile by tile after
#                            "Обясни", question 3 a picture to scroll or click
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
folder="$PWD/content/reference"
identifier=BULEVI
config=docs/examples/bulevi.toml
case "${1:-}" in
  "") ;;
  --small)
    # A build of its own: one program carries one test.
    build=build-small
    folder="$PWD/content/small"
    identifier=MALAK-TEST_1
    config=docs/examples/small.toml
    ;;
  *) echo "usage: tools/demo.sh [--small]" >&2; exit 2 ;;
esac

bash tools/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVARELON_TEST_FOLDER="$folder" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kvarelon kvarelon-config kvarelon-probe

drive="$PWD/$build/demo-drive"
mkdir -p "$drive/TEST"
"$build"/tools/config/kvarelon-config build "$config" -o "$drive/TEST/$identifier.CFG"
# The demo drive belongs to the developer: a demo closed by killing it leaves
# its lock, and a finished demo its results file, which would refuse the next
# start (restart lock, repeat cooldown). Start each demo afresh.
rm -f "$drive/TEST/$identifier.0AS" "$drive/TEST/$identifier"*.CSV "$drive/TEST/$identifier"*.TXT

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build"/src/app/kvarelon --drive-root "$drive"
fi
# No desktop here: show the window on a virtual screen and keep a picture of it.
shot="$PWD/$build/demo-screenshot.png"
xvfb-run -a -s "-screen 0 1280x800x24" "$build"/tools/probe/kvarelon-probe --screenshot "$shot" --drive-root "$drive"
rm -f "$drive/TEST/$identifier.0AS"
echo "No display here: the demo window ran on a virtual screen; its picture is $shot"
