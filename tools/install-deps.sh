#!/usr/bin/env bash
# Installs what building and testing Kvarelon needs, from Debian's packages.
# Idempotent: installs only what is missing; uses sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libxlsxwriter-dev
  libtomlplusplus-dev libcli11-dev zlib1g-dev libxml2-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils x11-apps netpbm dbus-bin dbus-x11 at-spi2-core python3 python3-pyatspi
  chromium python3-openpyxl libreoffice-calc-nogui poppler-utils
  openbox xdotool xclip libxcb1-dev
  orca speech-dispatcher speech-dispatcher-audio-plugins
  fonts-dejavu-core fonts-liberation
  lintian appstream desktop-file-utils man-db
  openssh-server openssh-client rsync
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
