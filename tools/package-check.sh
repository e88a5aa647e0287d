#!/usr/bin/env bash
# Builds the Debian package the way a school gets it and checks it as an IT
# person would meet it: lintian without errors, the AppStream metainfo and
# the desktop entry valid, then installed with dpkg, every installed program
# answering --version and its manual page present, and removed again.
# Needs root (or sudo) for dpkg; touches nothing else of the system.
#   tools/package-check.sh [BUILD_DIR]     default build-package
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-package}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVARELON_BUILD_TESTS=OFF >/dev/null
rm -f "$build"/kvarelon_*.deb
cmake --build "$build" -j"$(nproc)" --target package
deb=$(ls "$build"/kvarelon_*.deb)

appstreamcli validate --no-net packaging/*.metainfo.xml
desktop-file-validate packaging/*.desktop
lintian --fail-on error "$deb"

if dpkg-query -W -f='${Status}' kvarelon 2>/dev/null | grep -q "install ok installed"; then
  echo "package-check: kvarelon is installed on this machine already; not touching it" >&2
  exit 1
fi
$sudo dpkg -i "$deb"
trap '$sudo dpkg -r kvarelon >/dev/null' EXIT
status=0
for program in $(dpkg -L kvarelon | grep '^/usr/bin/'); do
  name=$(basename "$program")
  if ! "$program" --version | grep -q "^$name "; then
    echo "package-check: $program --version does not name itself" >&2
    status=1
  fi
  if ! man -w "$name" >/dev/null 2>&1; then
    echo "package-check: no manual page for $name" >&2
    status=1
  fi
done
test -f /usr/share/applications/org.kvarelon.Kvarelon.desktop
test -f /usr/share/icons/hicolor/scalable/apps/org.kvarelon.Kvarelon.svg
exit "$status"
