#!/usr/bin/env bash
# Builds the Debian package the way a school gets it and checks it as an IT
# person would meet it: lintian without errors, the AppStream metainfo and
# the desktop entry valid, then installed with dpkg, every installed program
# answering --version and its manual page present. Then two teachers' tests
# packaged with the installed kvarelon-author (no compiler involved) pass
# lintian without an error or a warning and go in side by side: each program
# names its own test, each has its own desktop entry and manual page, and
# removing one leaves the other working. A test program installed without
# the exam's configuration refuses with its sentence and names only its
# test; with the configuration kvarelon-config writes from the teacher's
# folder (which holds the key) it opens. All three packages are removed
# again.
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

# Two tests side by side, made as a school makes them.
tests_out="$(mktemp -d)"
trap '$sudo dpkg -r kvarelon-test-bulevi kvarelon-test-malak-test.1 >/dev/null 2>&1 || true; $sudo dpkg -r kvarelon >/dev/null; rm -rf "$tests_out"' EXIT
# The maintainer as Debian's own tools take it.
export DEBFULLNAME="Kvarelon package check" DEBEMAIL="kvarelon@example.org"
# The teacher's folders are copies: each package keeps its test's key in its folder.
cp -r content/reference "$tests_out/bulevi"
cp -r content/small "$tests_out/malak"
kvarelon-author package "$tests_out/bulevi" -o "$tests_out" >/dev/null
kvarelon-author package "$tests_out/malak" -o "$tests_out" >/dev/null
arch=$(dpkg --print-architecture)
first="$tests_out/kvarelon-test-bulevi_1.36-1_${arch}.deb"
second="$tests_out/kvarelon-test-malak-test.1_1.36-1_${arch}.deb"
test -f "$first" && test -f "$second"
# A teacher's package is as clean as kvarelon's own: no error, no warning.
lintian --fail-on error,warning "$first" "$second" \
  || { echo "package-check: lintian finds errors or warnings in a test package (above)" >&2; status=1; }
dpkg-deb --fsys-tarfile "$first" | tar -xO ./usr/share/applications/kvarelon-bulevi.desktop \
  > "$tests_out/kvarelon-bulevi.desktop"
desktop-file-validate "$tests_out/kvarelon-bulevi.desktop" \
  || { echo "package-check: the test package's desktop entry is not valid" >&2; status=1; }
$sudo dpkg -i "$first" "$second"
# The exam's drive: first without the configuration, as the week before the exam.
drive="$tests_out/drive"
mkdir -p "$drive/TEST"
sealed_rc=0
sealed_err=$(/usr/bin/kvarelon-bulevi --version --drive-root "$drive" 2>&1 >/dev/null) || sealed_rc=$?
if [ "$sealed_rc" -ne 4 ] || ! echo "$sealed_err" | grep -q "^Липсва конфигурацията на изпита с ключа на теста"; then
  echo "package-check: kvarelon-bulevi without its configuration: status $sealed_rc: $sealed_err" >&2
  status=1
fi
for pair in "BULEVI bulevi" "MALAK-TEST_1 malak"; do
  set -- $pair
  printf 'identifier = "%s"\n' "$1" > "$tests_out/$1.toml"
  kvarelon-config build "$tests_out/$1.toml" --test "$tests_out/$2" -o "$drive/TEST/$1.CFG" >/dev/null
done
names_test() {  # program identifier subject
  local out
  out=$("$1" --version --drive-root "$drive") || { echo "package-check: $1 --version failed" >&2; return 1; }
  echo "$out" | grep -q "^$(basename "$1") 1.36$" && echo "$out" | grep -q "^test: $2, version 1.36$" \
    && echo "$out" | grep -q "^subject: $3" || { echo "package-check: $1 --version: $out" >&2; return 1; }
}
names_test /usr/bin/kvarelon-bulevi BULEVI "Дискретна математика." || status=1
names_test /usr/bin/kvarelon-malak-test_1 MALAK-TEST_1 "Проба." || status=1
for name in kvarelon-bulevi kvarelon-malak-test_1; do
  man -w "$name" >/dev/null 2>&1 || { echo "package-check: no manual page for $name" >&2; status=1; }
done
test -f /usr/share/applications/kvarelon-bulevi.desktop
test -f /usr/share/applications/kvarelon-malak-test_1.desktop
kvarelon --version | grep -q "^test: BULEVI," || { echo "package-check: the demo test was replaced" >&2; status=1; }
$sudo dpkg -r kvarelon-test-bulevi
if [ -e /usr/bin/kvarelon-bulevi ] || [ -e /usr/share/applications/kvarelon-bulevi.desktop ]; then
  echo "package-check: removing kvarelon-test-bulevi left its files" >&2
  status=1
fi
names_test /usr/bin/kvarelon-malak-test_1 MALAK-TEST_1 "Проба." || status=1
$sudo dpkg -r kvarelon-test-malak-test.1
test ! -e /usr/bin/kvarelon-malak-test_1 || { echo "package-check: kvarelon-malak-test_1 is left" >&2; status=1; }
exit "$status"
