#!/usr/bin/env bash
# Installs what is missing, builds, and runs Kvarelon on its built-in demo:
# the reference test with the example configuration, on a demo drive in
# build/demo-drive (the folder that stands for the root of the drive).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

drive="$PWD/build/demo-drive"
mkdir -p "$drive/TEST"
build/tools/config/kvarelon-config build docs/examples/bulevi.toml -o "$drive/TEST/BULEVI.CFG"
# The demo drive belongs to the developer: a demo closed by killing it leaves
# its lock, and a finished demo its results file, which would refuse the next
# start (restart lock, repeat cooldown). Start each demo afresh.
rm -f "$drive"/TEST/BULEVI.0AS "$drive"/TEST/BULEVI*.CSV "$drive"/TEST/BULEVI*.TXT

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/app/kvarelon --drive-root "$drive"
fi
# No desktop here: show the window on a virtual screen and keep a picture of it.
shot="$PWD/build/demo-screenshot.png"
xvfb-run -a -s "-screen 0 1280x800x24" build/tools/probe/kvarelon-probe --screenshot "$shot" --drive-root "$drive"
rm -f "$drive"/TEST/BULEVI.0AS
echo "No display here: the demo window ran on a virtual screen; its picture is $shot"
