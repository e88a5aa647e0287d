#!/usr/bin/env bash
# Lab benchmark: N real sshd on 127.0.0.1 (30 by default), each with a
# drive holding a configuration, a results file and a 64 KiB journal; times
# the real kvarelon-lab check, a first collect and a second one (nothing to
# copy), with the tool's default of 8 workstations at a time.
# Usage: tools/bench-lab.sh [BUILD_DIR] [N]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
n="${2:-30}"
lab="$PWD/$build/tools/lab/kvarelon-lab"
results="$PWD/$build/tools/results/kvarelon-results"
program="$PWD/$build/src/app/kvarelon"
sshd=$(command -v sshd || echo /usr/sbin/sshd)
[ -x "$lab" ] && [ -x "$results" ] && [ -x "$program" ] && [ -x "$sshd" ] || { echo "build first, and install openssh-server" >&2; exit 1; }
[ "$(id -u)" -ne 0 ] || mkdir -p /run/sshd

T=$(mktemp -d /tmp/kvlab-bench-XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$T"' EXIT
mkdir "$T/bin"; ln -s "$results" "$T/bin/kvarelon-results"; ln -s "$program" "$T/bin/kvarelon"; ln -s "$lab" "$T/bin/kvarelon-lab"
ssh-keygen -q -t ed25519 -N '' -f "$T/teacher"; cp "$T/teacher.pub" "$T/authorized_keys"
ssh-keygen -q -t ed25519 -N '' -f "$T/host_key"   # one host key for all: the bench times the tool, not keygen
printf 'IdentityFile %s\nIdentitiesOnly yes\nUser %s\n' "$T/teacher" "$(id -un)" >"$T/ssh.conf"
printf 'program = "kvarelon"\nssh_config = "ssh.conf"\nknown_hosts = "known_hosts"\n' >"$T/lab.toml"
: >"$T/known_hosts"
for i in $(seq "$n"); do
  d="$T/ws$i"; mkdir -p "$d/drive/TEST"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  head -c 3000 /dev/urandom >"$d/drive/TEST/BULEVI.CFG"
  printf 'results of %s\r\n' "$i" >"$d/drive/TEST/BULEVI00.CSV"
  head -c 65536 /dev/urandom >"$d/drive/TEST/BULEVI.JNL"
  cat >"$d/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $T/host_key
PidFile none
AuthorizedKeysFile $T/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
SetEnv PATH=$T/bin:/usr/bin:/bin
CONF
  "$sshd" -D -f "$d/sshd_config" 2>/dev/null & pids+=($!)
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$T/host_key.pub")" >>"$T/known_hosts"
  printf '[[workstation]]\nname = "pc%02d"\nhost = "127.0.0.1"\nport = %s\ndrive_root = "%s"\n' "$i" "$port" "$d/drive" >>"$T/lab.toml"
done
sleep 1
for step in "check" "collect -o $T/out" "collect -o $T/out"; do
  start=$(date +%s.%N)
  "$lab" $step "$T/lab.toml" >"$T/log" 2>&1 || { echo "kvarelon-lab $step failed:"; tail -5 "$T/log"; }
  end=$(date +%s.%N)
  printf '%-12s %3d workstations: %6.2f s   (%s)\n' "${step%% -o*}" "$n" "$(echo "$end - $start" | bc)" \
    "$(grep -E 'workstations done$' "$T/log" || tail -1 "$T/log")"
done
