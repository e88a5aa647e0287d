#!/usr/bin/env bash
# Lab benchmark at a school district's scale, without hundreds of sshd: an
# "ssh" placed first on the PATH answers on this machine, running each step
# as a restricted key's forced command would (SSH_ORIGINAL_COMMAND and
# "kvarelon-lab serve"). Every workstation's drive holds a configuration, a
# results file and a 64 KiB journal. Times the real kvarelon-lab check, a
# first collect and a second one (nothing to copy) for each lab size, with
# the tool's default of 8 workstations at a time.
#
# What it measures is the teacher's side (the tool, its threads and ssh's
# place in it) plus every workstation's side run here on the same cores: in
# a real lab each workstation does its own side, so this is an upper bound
# for the work and leaves out the network (tools/bench-lab.sh times real sshd).
# Usage: tools/bench-lab-sim.sh [BUILD_DIR] [N...]      default: build 100 200 300
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 200 300)
lab="$PWD/$build/tools/lab/kvarelon-lab"
results="$PWD/$build/tools/results/kvarelon-results"
program="$PWD/$build/src/app/kvarelon"
[ -x "$lab" ] && [ -x "$results" ] && [ -x "$program" ] || { echo "build first" >&2; exit 1; }

T=$(mktemp -d /tmp/kvlab-sim-XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$T"' EXIT
mkdir "$T/bin"
ln -s "$results" "$T/bin/kvarelon-results"; ln -s "$program" "$T/bin/kvarelon"; ln -s "$lab" "$T/bin/kvarelon-lab"
cat >"$T/bin/ssh" <<'SSH'
#!/bin/bash
# Answers here what a workstation's sshd would: the words after the host
# are the request, done by the forced command.
while [ $# -gt 0 ]; do
  case "$1" in
    -O) exit 0 ;;                     # closing a shared connection: none is kept
    -F | -o | -l | -p) shift 2 ;;
    --) shift 2; break ;;             # "--" and the host
    *) shift ;;
  esac
done
SSH_ORIGINAL_COMMAND="$*" exec kvarelon-lab serve
SSH
chmod +x "$T/bin/ssh"
export PATH="$T/bin:$PATH" QT_QPA_PLATFORM=offscreen

printf '%-6s %-10s %9s %12s\n' N step seconds "ms/station"
for n in "${sizes[@]}"; do
  rm -rf "$T/lab" && mkdir "$T/lab"
  printf 'program = "kvarelon"\n' >"$T/lab/lab.toml"
  head -c 65536 /dev/urandom >"$T/journal"
  head -c 3000 /dev/urandom >"$T/config"
  for i in $(seq "$n"); do
    d="$T/lab/ws$i/TEST"; mkdir -p "$d"
    cp "$T/config" "$d/BULEVI.CFG"; cp "$T/journal" "$d/BULEVI.JNL"
    printf 'results of %s\r\n' "$i" >"$d/BULEVI00.CSV"
    printf '[[workstation]]\nname = "pc%03d"\nhost = "pc%03d.lab"\ndrive_root = "%s"\n' "$i" "$i" "$T/lab/ws$i" >>"$T/lab/lab.toml"
  done
  for step in "check" "collect -o $T/lab/out" "collect -o $T/lab/out"; do
    start=$(date +%s.%N)
    "$lab" $step "$T/lab/lab.toml" >"$T/log" 2>&1 || true
    end=$(date +%s.%N)
    done_line=$(grep -E "workstations done$" "$T/log" || tail -1 "$T/log")
    secs=$(echo "$end - $start" | bc)
    printf '%-6s %-10s %9.2f %12.1f   %s\n' "$n" "${step%% -o*}" "$secs" "$(echo "$secs * 1000 / $n" | bc -l)" "$done_line"
  done
  # Every file came whole.
  bad=0
  for i in $(seq "$n"); do cmp -s "$T/journal" "$T/lab/out/pc$(printf %03d "$i")/TEST/BULEVI.JNL" || bad=$((bad + 1)); done
  [ "$bad" -eq 0 ] || echo "  $bad journals did not arrive whole" >&2
done
