#!/usr/bin/env bash
# Runs a command on a virtual X screen with its own D-Bus session and
# accessibility bus, the way a screen reader meets the program.
# KVARELON_E2E_SCREEN sets the screen (default 1280x800x24); KVARELON_E2E_WM
# names a window manager to run on it (openbox), none by default: a bare X
# server as in a kiosk session.
set -euo pipefail
screen="${KVARELON_E2E_SCREEN:-1280x800x24}"
inner='
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 XDG_RUNTIME_DIR="$(mktemp -d)"
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  bus=$!
  wm=
  if [ -n "${KVARELON_E2E_WM:-}" ]; then
    $KVARELON_E2E_WM >/dev/null 2>&1 &
    wm=$!
    # The window manager is up once it names its check window on the root.
    for _ in $(seq 200); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.05
    done
  fi
  "$@"; rc=$?
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  kill "$bus" 2>/dev/null || true
  exit $rc'
# The X server picks a free display itself (-displayfd): several sessions may
# start at the same moment on one machine, and choosing a number beforehand races.
# -noreset: a server that resets when its last client leaves refuses the next
# client for a moment (at-spi, xprop and the program come and go).
displayfile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$displayfile" 2>/dev/null &
xvfb=$!
export KVARELON_E2E_XVFB_PID="$xvfb"  # a test may take the display away
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 400); do
  [ -s "$displayfile" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
DISPLAY=":$(head -n1 "$displayfile")"
export DISPLAY
unset XAUTHORITY
dbus-run-session -- bash -c "$inner" _ "$@"
