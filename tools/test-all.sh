#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#  1. the whole program and all tests, warnings as errors;
#  2. the engine and its tests alone, without Qt Gui and Widgets, so that a
#     widget include in the engine breaks the build;
#  3. the engine tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
#  4. the Debian package: built, checked, installed, each program's --version,
#     removed; two teachers' test packages made with the installed
#     kvarelon-author, lintian without an error or a warning, installed side
#     by side, refused without the exam's configuration and opened with it,
#     and removed;
#  5. every fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs="$(nproc)"

echo "== full build, warnings as errors"
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVARELON_WERROR=ON >/dev/null
cmake --build build-ci -j"$jobs"
ctest --test-dir build-ci --output-on-failure --timeout 300 -j"$jobs"

echo "== engine alone, without Qt Gui and Widgets"
cmake -S . -B build-ci-engine -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVARELON_WERROR=ON \
  -DKVARELON_ENGINE_ONLY=ON >/dev/null
cmake --build build-ci-engine -j"$jobs"
# Qt's headers all sit below one include folder, so a widget header could still
# be reached there: the compiler's own record of what it read must show none.
if ninja -C build-ci-engine -t deps | grep -E 'qt6/Qt(Gui|Widgets)/'; then
  echo "The engine build read Qt Gui or Qt Widgets headers (above)." >&2
  exit 1
fi

echo "== engine tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-ci-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVARELON_WERROR=ON \
  -DKVARELON_ENGINE_ONLY=ON -DKVARELON_SANITIZE=ON >/dev/null
cmake --build build-ci-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-ci-asan --output-on-failure --timeout 300 -j"$jobs"

echo "== Debian package: build, lintian, install, --version, a test without and with its key, remove"
bash tools/package-check.sh build-ci-package

echo "== fuzzing each reader of a teacher's or an author's file for 30 s"
bash tools/fuzz.sh -s 30
