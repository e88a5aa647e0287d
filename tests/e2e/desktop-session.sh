#!/usr/bin/env bash
# Runs a command on a virtual X screen with its own D-Bus session and
# accessibility bus, the way a screen reader meets the program.
set -euo pipefail
inner='
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 XDG_RUNTIME_DIR="$(mktemp -d)"
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  bus=$!
  "$@"; rc=$?
  kill "$bus" 2>/dev/null || true
  exit $rc'
exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash -c "$inner" _ "$@"
