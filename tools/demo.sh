#!/usr/bin/env bash
# Installs what is missing, builds, and runs Kvarelon on its built-in demo:
# the reference test with a demo drive in build/demo-drive.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

drive="$PWD/build/demo-drive"
mkdir -p "$drive/TEST"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/app/kvarelon --drive-root "$drive"
fi
# No desktop here: show the window on a virtual screen and keep a picture of it.
shot="$PWD/build/demo-screenshot.png"
xvfb-run -a -s "-screen 0 1280x800x24" build/tools/probe/kvarelon-probe --screenshot "$shot" --drive-root "$drive"
echo "No display: the demo window ran on a virtual screen; its picture is $shot"
