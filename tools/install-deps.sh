#!/usr/bin/env bash
# Installs what building and testing Kvarelon needs, from Debian's packages,
# and generates the Bulgarian locale the tests run the tools under.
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
  chromium python3-openpyxl python3-pandas libreoffice-calc-nogui poppler-utils unzip
  openbox xdotool xclip libxcb1-dev
  orca speech-dispatcher speech-dispatcher-audio-plugins
  fonts-dejavu-core fonts-liberation
  lintian appstream desktop-file-utils man-db
  openssh-server openssh-client rsync
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The report's tests write its files under a Bulgarian teacher's locale (a
# decimal comma) and open them in LibreOffice under it; a fresh system has
# only C. It is listed in /etc/locale.gen, so that the next locale-gen (which
# an upgrade of the locales package runs, and which first removes every
# locale not listed) keeps it.
if ! locale -a 2>/dev/null | grep -qix 'bg_BG\.utf-\?8'; then
  echo "Generating the locale bg_BG.UTF-8"
  if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
    $sudo sed -i 's/^#[[:space:]]*\(bg_BG\.UTF-8 UTF-8\)[[:space:]]*$/\1/' /etc/locale.gen
    grep -qx 'bg_BG\.UTF-8 UTF-8' /etc/locale.gen || echo 'bg_BG.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen --keep-existing
  else
    $sudo localedef -i bg_BG -f UTF-8 bg_BG.UTF-8
  fi
fi
