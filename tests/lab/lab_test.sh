#!/usr/bin/env bash
# kvarelon-lab against a lab of three real sshd on 127.0.0.1, each with its
# own port, host key and drive root; pc01's key is restricted to the forced
# command "kvarelon-lab serve" in authorized_keys, the others' are not.
# check (and what it says of each key), the forced command refusing anything
# else, send (refused where a run holds its lock, takes it between the look
# and the write, or was broken off; a full disk), collect byte for byte and
# again (a connection cut mid-copy resumed, a differing file kept beside the
# first), a slow workstation named by its timeout, clear only where every
# file was verified, watch's Ctrl+C closing every connection at once, a
# stopped workstation and a changed host key listed with their reasons while
# the others go on; a real run of the program on pc01 watched, refused, broken
# off, and its journal collected.
#   lab_test.sh KVARELON-LAB KVARELON-RESULTS KVARELON KVARELON-CONFIG
set -uo pipefail
LAB_TOOL=$1 RESULTS=$2 PROGRAM=$3 CONFIG_TOOL=$4
HERE=$(cd "$(dirname "$0")" && pwd)
SSHD=$(command -v sshd || echo /usr/sbin/sshd)
if [ ! -x "$SSHD" ] || ! command -v ssh >/dev/null || ! command -v ssh-keygen >/dev/null; then
  echo "SKIP: sshd or ssh is not installed (tools/install-deps.sh installs openssh-server and openssh-client)"
  exit 77
fi
# The real run needs an X server, real keys and the accessibility tree the
# end-to-end tests drive the program by; without them the rest runs, and the
# test ends as skipped rather than passed.
real_run=yes
for need in Xvfb xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$need" >/dev/null || real_run=
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || real_run=
[ -n "$real_run" ] || echo "SKIP (the real run on pc01): Xvfb, xdotool, at-spi2-core or python3-pyatspi is not installed (tools/install-deps.sh installs them)"
# As root (CI) sshd wants its privilege separation folder.
if [ "$(id -u)" -eq 0 ]; then mkdir -p /run/sshd; fi

T=$(mktemp -d /tmp/kvlab-test-XXXXXX)
pids=()
mounted=
runner=
cleanup() {
  if [ -n "$mounted" ]; then umount "$mounted"; fi
  # The real run's X session, its program and their helpers: a group of their own.
  if [ -n "$runner" ]; then kill -KILL -- "-$runner" 2>/dev/null; fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$T"
}
trap cleanup EXIT
export LANG=C.UTF-8 LC_ALL= LANGUAGE= LC_MESSAGES=

fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
expect() {  # expect WHAT-IT-IS PATTERN TEXT
  if ! grep -qE -- "$2" <<<"$3"; then fail "$1: no /$2/ in:"; echo "$3"; fi
}
line() { grep -E "^$1 " <<<"$2"; }

mkdir -p "$T/bin"
ln -s "$RESULTS" "$T/bin/kvarelon-results"
ln -s "$PROGRAM" "$T/bin/kvarelon"
ln -s "$LAB_TOOL" "$T/bin/kvarelon-lab"
ssh-keygen -q -t ed25519 -N '' -f "$T/teacher" -C teacher
cp "$T/teacher.pub" "$T/authorized_keys"
chmod 600 "$T/authorized_keys"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

start_sshd() {  # start_sshd N
  local n=$1 dir="$T/ws$1"
  "$SSHD" -D -e -f "$dir/sshd_config" 2>>"$dir/sshd.log" &
  pids[$n]=$!
  echo "$!" >"$dir/listener.pid"
  for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$(cat "$dir/port")") 2>/dev/null && return 0
    sleep 0.1
  done
  fail "sshd $n did not start"; cat "$dir/sshd.log"
}

: >"$T/known_hosts"
{
  echo 'program = "kvarelon"'
  echo 'ssh_config = "ssh.conf"'
  echo 'known_hosts = "known_hosts"'
  echo 'connect_timeout = 3'
  echo 'command_timeout = 15'
} >"$T/lab.toml"
printf 'IdentityFile %s\nIdentitiesOnly yes\nUser %s\n' "$T/teacher" "$(id -un)" >"$T/ssh.conf"
# Only this tool's steps, on its own drive root only.
printf 'command="kvarelon-lab serve --drive-root %s",restrict %s\n' "$T/ws1/drive" "$(cat "$T/teacher.pub")" >"$T/restricted_keys"
for n in 1 2 3; do
  dir="$T/ws$n"
  mkdir -p "$dir/drive/TEST" "$dir/bin"
  keys="$T/authorized_keys"; [ "$n" -eq 1 ] && keys="$T/restricted_keys"
  free_port >"$dir/port"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
  cat >"$dir/sshd_config" <<EOF
Port $(cat "$dir/port")
ListenAddress 127.0.0.1
HostKey $dir/host_key
PidFile none
AuthorizedKeysFile $keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
SetEnv PATH=$dir/bin:$T/bin:/usr/bin:/bin
EOF
  echo "[127.0.0.1]:$(cat "$dir/port") $(cut -d' ' -f1,2 "$dir/host_key.pub")" >>"$T/known_hosts"
  printf '[[workstation]]\nname = "pc0%s"\nhost = "127.0.0.1"\nport = %s\ndrive_root = "%s"\n' \
    "$n" "$(cat "$dir/port")" "$dir/drive" >>"$T/lab.toml"
  start_sshd "$n"
done

# check: every workstation reachable, the program and its test named, idle,
# and what each key may do.
out=$("$LAB_TOOL" check "$T/lab.toml" 2>&1); rc=$?
[ $rc -eq 0 ] || fail "check exit $rc"
for n in 1 2 3; do expect "check pc0$n" "^pc0$n +ok +kvarelon [0-9.]+; .TEST. writable.*idle" "$(line pc0$n "$out")"; done
expect "check pc01 restricted" "; the key runs only kvarelon-lab's steps$" "$(line pc01 "$out")"
for n in 2 3; do expect "check pc0$n unrestricted" "; note: this key can run any command \(docs/lab.md shows how to restrict it\)$" "$(line pc0$n "$out")"; done
expect "check foot" "3 of 3 workstations done" "$out"
out=$(LANG=bg_BG.UTF-8 "$LAB_TOOL" check "$T/lab.toml" 2>&1)
expect "check in Bulgarian" "свободен" "$out"
expect "check in Bulgarian, restricted" "ключът изпълнява само стъпките на kvarelon-lab" "$(line pc01 "$out")"

# The restricted key runs nothing but the tool's own steps on its own drive.
p1=$(cat "$T/ws1/port")
sshto() { ssh -F "$T/ssh.conf" -o BatchMode=yes -o UserKnownHostsFile="$T/known_hosts" -p "$1" 127.0.0.1 "${@:2}"; }
while IFS= read -r request; do
  err=$(sshto "$p1" "$request" </dev/null 2>&1 >/dev/null); rc=$?
  [ $rc -ne 0 ] || fail "the restricted key ran: $request"
  expect "refused: $request" "^kvarelon-lab serve: " "$err"
done <<REQUESTS
touch $T/escaped
kvarelon-lab serve list '$T/ws1/drive'; touch $T/escaped
kvarelon-lab serve list '$T/ws1/drive' \$(touch $T/escaped)
kvarelon-lab serve list '$T/ws2/drive'
kvarelon-lab serve read '$T/ws1/drive' ../../../restricted_keys 0
kvarelon-lab serve send '$T/ws1/drive' kvarelon escaped.sh 1 $(printf x | sha256sum | cut -d' ' -f1)
kvarelon-lab serve remove '$T/ws1/drive' BULEVI00.CSV 0 $(sha256sum </dev/null | cut -d' ' -f1)
REQUESTS
sshto "$p1" </dev/null >/dev/null 2>&1 && fail "the restricted key logged in"
[ ! -e "$T/escaped" ] || fail "the restricted key ran a command of its own"

# send: a run holds its lock on pc03, and on pc02 one starts between the
# look at the status and the write (kvarelon-results answers, then a run
# takes the lock): both are refused and keep nothing. pc01, restricted, gets it.
(exec 9>"$T/ws3/drive/TEST/BULEVI.0AS" && flock 9 && exec sleep 60) >/dev/null 2>&1 &
holder=$!
cat >"$T/ws2/bin/kvarelon-results" <<WRAPPER
#!/bin/sh
answer=\$("$RESULTS" "\$@"); rc=\$?
[ -z "\$answer" ] || printf '%s\n' "\$answer"
[ -n "\$answer" ] && [ ! -e "$T/ws2/raced" ] || exit \$rc
touch "$T/ws2/raced"
(exec 9>"$T/ws2/drive/TEST/BULEVI.0AS"; flock 9; touch "$T/ws2/locked"; exec sleep 60) >/dev/null 2>&1 </dev/null &
echo \$! >"$T/ws2/holder"
while [ ! -e "$T/ws2/locked" ]; do sleep 0.05; done
WRAPPER
chmod +x "$T/ws2/bin/kvarelon-results"
sleep 0.3
head -c 3000 /dev/urandom >"$T/BULEVI.CFG"
out=$("$LAB_TOOL" send "$T/lab.toml" "$T/BULEVI.CFG" 2>&1); rc=$?
[ $rc -eq 1 ] || fail "send exit $rc, want 1"
cmp -s "$T/BULEVI.CFG" "$T/ws1/drive/TEST/BULEVI.CFG" || fail "pc01 has not the configuration"
for n in 2 3; do
  [ ! -e "$T/ws$n/drive/TEST/BULEVI.CFG" ] || fail "pc0$n got a configuration during a run"
  expect "send pc0$n" "^pc0$n +FAIL +refused, a run is in progress \(running\); nothing was sent" "$(line pc0$n "$out")"
done
[ -e "$T/ws2/locked" ] || fail "the run on pc02 did not start between the look and the write"
rm -f "$T/ws2/bin/kvarelon-results"
kill $holder "$(cat "$T/ws2/holder")" 2>/dev/null; wait $holder 2>/dev/null
# Both runs broke off at their start (a lock, no journal): still refused.
out=$("$LAB_TOOL" send "$T/lab.toml" "$T/BULEVI.CFG" 2>&1); rc=$?
[ $rc -eq 1 ] || fail "send to interrupted runs exit $rc, want 1"
expect "send again pc01" "^pc01 +ok +sent BULEVI.CFG" "$(line pc01 "$out")"
for n in 2 3; do expect "send pc0$n interrupted" "^pc0$n +FAIL +refused, a run was interrupted and not finished .*: resume it" "$(line pc0$n "$out")"; done
rm -f "$T/ws2/drive/TEST/BULEVI.0AS" "$T/ws3/drive/TEST/BULEVI.0AS"

# A full disk on pc03 (a small RAM disk where this test may mount one, a
# file-size limit on the tool's process otherwise): the configuration there
# before stays whole, no temporary file is left, pc02 gets it.
printf 'earlier\r\n' >"$T/ws3/drive/TEST/BULEVI.CFG"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=16k,mode=0755 tmpfs "$T/ws3/drive/TEST" 2>/dev/null; then
  mounted="$T/ws3/drive/TEST"
  printf 'earlier\r\n' >"$T/ws3/drive/TEST/BULEVI.CFG"
  head -c 1000000 /dev/zero >"$T/ws3/drive/TEST/filler" 2>/dev/null
  echo "full disk: a 16 KiB tmpfs"
else
  printf '#!/bin/sh\nulimit -f 2\nexec "%s" "$@"\n' "$LAB_TOOL" >"$T/ws3/bin/kvarelon-lab"; chmod +x "$T/ws3/bin/kvarelon-lab"
  echo "full disk: a 2 KiB file-size limit"
fi
out=$("$LAB_TOOL" send "$T/lab.toml" "$T/BULEVI.CFG" 2>&1); rc=$?
[ $rc -eq 1 ] || fail "send to a full disk exit $rc, want 1"
cmp -s "$T/BULEVI.CFG" "$T/ws2/drive/TEST/BULEVI.CFG" || fail "pc02 has not the configuration"
expect "send full disk" "^pc03 +FAIL +the file was not written whole \((No space left on device|File too large)\); an earlier configuration, if any, is untouched" "$(line pc03 "$out")"
[ "$(cat "$T/ws3/drive/TEST/BULEVI.CFG")" = $'earlier\r' ] || fail "the configuration on the full disk was spoilt"
ls -a "$T"/ws*/drive/TEST | grep -q kvarelon-lab && fail "a temporary file was left"
if [ -n "${mounted:-}" ]; then umount "$mounted"; mounted=; fi
rm -f "$T/ws3/bin/kvarelon-lab" "$T/ws3/drive/TEST/BULEVI.CFG"

# collect: every file back, byte for byte, one folder per workstation. On
# pc02 the connection breaks in the middle of a 4 MB journal (every session
# of its sshd ends): that file is named with how much came, the rest of
# pc02's files and the other workstations come whole, and the next collect
# goes on from where the copy broke.
printf 'pc01 results\r\n' >"$T/ws1/drive/TEST/BULEVI00.CSV"
printf 'pc02 results\r\n' >"$T/ws2/drive/TEST/BULEVI00.CSV"
head -c 4000000 /dev/urandom >"$T/ws2/drive/TEST/BULEVI.JNL"
head -c 200000 /dev/urandom >"$T/ws3/drive/TEST/BULEVI.JNL"
cat >"$T/ws2/bin/kvarelon-lab" <<WRAPPER
#!/bin/sh
echo "\$*" >>"$T/ws2/requests"
if [ "\$2" = read ] && [ "\$4" = BULEVI.JNL ] && [ ! -e "$T/ws2/cut" ]; then
  touch "$T/ws2/cut"
  "$LAB_TOOL" "\$@" | head -c 1500000
  sleep 0.5
  pkill -KILL -P "\$(cat "$T/ws2/listener.pid")"
  exit 1
fi
exec "$LAB_TOOL" "\$@"
WRAPPER
chmod +x "$T/ws2/bin/kvarelon-lab"
out=$("$LAB_TOOL" collect "$T/lab.toml" -o "$T/10b" 2>&1); rc=$?
[ $rc -eq 1 ] || fail "collect with a cut exit $rc, want 1"
for n in 1 3; do expect "collect pc0$n" "^pc0$n +ok +[0-9]+ files copied, 0 already here" "$(line pc0$n "$out")"; done
expect "collect cut" "^pc02 +FAIL +.*BULEVI.JNL: the connection broke in the middle; [0-9]+ of 4000000 bytes are here, collect again goes on from there" "$(line pc02 "$out")"
[ ! -e "$T/10b/pc02/TEST/BULEVI.JNL" ] || fail "a broken copy was kept as the file"
cmp -s "$T/ws2/drive/TEST/BULEVI00.CSV" "$T/10b/pc02/TEST/BULEVI00.CSV" || fail "pc02's other files did not come after the cut"
out=$("$LAB_TOOL" collect "$T/lab.toml" -o "$T/10b" 2>&1); rc=$?
[ $rc -eq 0 ] || { fail "collect after the cut exit $rc"; echo "$out"; }
expect "collect resumed" "^pc02 +ok +1 files copied, 2 already here; 1 resumed from a broken copy" "$(line pc02 "$out")"
grep -qE "^serve read .* BULEVI.JNL [1-9][0-9]*$" "$T/ws2/requests" || fail "the second collect did not go on from the cut"
rm -f "$T/ws2/bin/kvarelon-lab"
for n in 1 2 3; do
  for f in "$T/ws$n/drive/TEST/"*; do
    cmp -s "$f" "$T/10b/pc0$n/TEST/$(basename "$f")" || fail "collected $f differs"
  done
done
# Again after a change on pc01: the earlier copy stays, the new one beside it.
printf 'pc01 results, again\r\n' >"$T/ws1/drive/TEST/BULEVI00.CSV"
out=$("$LAB_TOOL" collect "$T/lab.toml" -o "$T/10b" 2>&1); rc=$?
[ $rc -eq 0 ] || fail "collect again exit $rc"
[ "$(cat "$T/10b/pc01/TEST/BULEVI00.CSV")" = $'pc01 results\r' ] || fail "an earlier collection was overwritten"
cmp -s "$T/ws1/drive/TEST/BULEVI00.CSV" "$T/10b/pc01/TEST/BULEVI00-2.CSV" || fail "the new copy was not kept beside"
expect "collect again pc02" "^pc02 +ok +0 files copied, 3 already here" "$(line pc02 "$out")"

# A slow workstation: pc03 takes longer than command_timeout (15 s) to answer;
# it is named with the time it had, the others are done.
cat >"$T/ws3/bin/kvarelon-lab" <<WRAPPER
#!/bin/sh
if [ "\$2" = check ]; then
  for _ in \$(seq 400); do [ -e "$T/ws3/release" ] && break; sleep 0.1; done
fi
exec "$LAB_TOOL" "\$@"
WRAPPER
chmod +x "$T/ws3/bin/kvarelon-lab"
out=$("$LAB_TOOL" check "$T/lab.toml" 2>&1); rc=$?
touch "$T/ws3/release"
[ $rc -eq 1 ] || fail "check with a slow workstation exit $rc, want 1"
for n in 1 2; do expect "not held up pc0$n" "^pc0$n +ok " "$(line pc0$n "$out")"; done
expect "slow pc03" "^pc03 +FAIL +did not answer within 15 s \(the workstation is slow, or the connection broke\)" "$(line pc03 "$out")"
rm -f "$T/ws3/bin/kvarelon-lab"

# clear: pc02 changed since its collection, so it keeps its configuration.
printf 'late\r\n' >>"$T/ws2/drive/TEST/BULEVI00.CSV"
out=$("$LAB_TOOL" clear "$T/lab.toml" -o "$T/10b" 2>&1); rc=$?
[ $rc -eq 1 ] || fail "clear exit $rc, want 1"
[ ! -e "$T/ws1/drive/TEST/BULEVI.CFG" ] || fail "pc01's configuration was not taken away"
[ -e "$T/ws2/drive/TEST/BULEVI.CFG" ] || fail "pc02's configuration was taken away before its files were collected"
expect "clear pc02" "^pc02 +FAIL +refused: BULEVI00.CSV is not collected" "$(line pc02 "$out")"
[ -e "$T/ws1/drive/TEST/BULEVI00.CSV" ] || fail "clear removed a results file"

# watch, one round for a script.
out=$("$LAB_TOOL" watch "$T/lab.toml" --once --json 2>&1); rc=$?
[ $rc -eq 0 ] || fail "watch exit $rc"
python3 -c 'import json,sys; d=json.loads(sys.argv[1]); assert [w["name"] for w in d["workstations"]]==["pc01","pc02","pc03"]; assert d["unreachable"]==0' "$out" ||
  fail "watch --json: $out"

# watch holds one connection per workstation; Ctrl+C ends them all at once
# (without it their masters would stay for ControlPersist's minute).
sessions() { pgrep -P "$(cat "$T/ws$1/listener.pid")" | wc -l; }
for _ in $(seq 50); do [ "$(sessions 1)$(sessions 2)$(sessions 3)" = 000 ] && break; sleep 0.1; done
"$LAB_TOOL" watch "$T/lab.toml" --interval 60 >"$T/watch.out" 2>&1 &
watcher=$!
for _ in $(seq 150); do grep -q "^running 0, ended 0, stuck 0, unreachable 0" "$T/watch.out" && break; sleep 0.1; done
expect "watch table" "^pc01 +idle$" "$(cat "$T/watch.out")"
for n in 1 2 3; do [ "$(sessions $n)" -gt 0 ] || fail "watch holds no connection to pc0$n"; done
kill -INT $watcher
for _ in $(seq 50); do kill -0 $watcher 2>/dev/null || break; sleep 0.1; done
if kill -0 $watcher 2>/dev/null; then
  fail "watch goes on after Ctrl+C"; kill -KILL $watcher
fi
wait $watcher; rc=$?
[ $rc -eq 130 ] || fail "watch after Ctrl+C exit $rc, want 130"
for _ in $(seq 20); do [ "$(sessions 1)$(sessions 2)$(sessions 3)" = 000 ] && break; sleep 0.1; done
[ "$(sessions 1)$(sessions 2)$(sessions 3)" = 000 ] || fail "connections stay open after Ctrl+C: $(sessions 1) $(sessions 2) $(sessions 3)"

# A real run on pc01: the exam's configuration (made by the teacher's tool)
# sent by send, the program on pc01's drive under an X server of its own,
# the test started with Enter and two questions answered by real keys
# (real_run.py). watch names the run, send refuses it; then the program is
# killed, a run broken off: watch and send say so, clear keeps the
# configuration while the journal is not collected, collect brings the
# journal back byte for byte, and the answers are read from the collected copy.
if [ -n "$real_run" ]; then
  export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
  mkdir -p "$T/real"
  KVARELON_CONFIG_TOOL=$CONFIG_TOOL /usr/bin/python3 "$HERE/real_run.py" config "$T/real/BULEVI.CFG" ||
    fail "the exam's configuration was not made"
  out=$("$LAB_TOOL" send "$T/lab.toml" "$T/real/BULEVI.CFG" 2>&1)
  expect "send the exam's configuration" "^pc01 +ok +sent BULEVI.CFG" "$(line pc01 "$out")"
  KVARELON_PROGRAM=$PROGRAM setsid "$HERE/../e2e/desktop-session.sh" /usr/bin/python3 -W ignore::DeprecationWarning \
    "$HERE/real_run.py" run "$T/ws1/drive" "$T/real/pid" >"$T/real/run.log" 2>&1 &
  runner=$!
  for _ in $(seq 600); do [ -s "$T/real/pid" ] || ! kill -0 $runner 2>/dev/null && break; sleep 0.1; done
  if [ ! -s "$T/real/pid" ]; then
    fail "the real run did not get to question 3"; cat "$T/real/run.log"
  else
    answered='question 3 of 20, 2 answered'
    out=$("$LAB_TOOL" watch "$T/lab.toml" --once 2>&1)
    expect "watch the real run" "^pc01 +running: Анонимен \( \), $answered$" "$(line pc01 "$out")"
    expect "watch foot" "^running 1, " "$out"
    out=$("$LAB_TOOL" watch "$T/lab.toml" --once --json 2>&1)
    python3 -c 'import json,sys; w=json.loads(sys.argv[1])["workstations"][0]; s=w["status"]; r=s["run"]
assert (w["name"], s["state"], s["lock_held"], r["position"], r["questions"], r["answered"]) == ("pc01", "in-progress", True, 3, 20, 2), w' "$out" ||
      fail "watch --json of the real run: $out"
    head -c 2000 /dev/urandom >"$T/real/OTHER.CFG"
    out=$("$LAB_TOOL" send "$T/lab.toml" "$T/real/OTHER.CFG" 2>&1)
    expect "send during the real run" "^pc01 +FAIL +refused, a run is in progress \(running: .*, $answered\); nothing was sent" "$(line pc01 "$out")"
    kill -KILL "$(cat "$T/real/pid")"
    wait $runner; rc=$?
    [ $rc -eq 0 ] || { fail "the real run ended otherwise than by the kill ($rc)"; cat "$T/real/run.log"; }
    out=$("$LAB_TOOL" watch "$T/lab.toml" --once 2>&1)
    expect "watch the broken-off run" "^pc01 +interrupted: Анонимен \( \)$" "$(line pc01 "$out")"
    out=$("$LAB_TOOL" send "$T/lab.toml" "$T/real/OTHER.CFG" 2>&1)
    expect "send to the broken-off run" "^pc01 +FAIL +refused, a run was interrupted and not finished \(interrupted: .*\): resume it" "$(line pc01 "$out")"
    cmp -s "$T/real/BULEVI.CFG" "$T/ws1/drive/TEST/BULEVI.CFG" || fail "send changed the configuration of a run"
    [ ! -e "$T/ws1/drive/TEST/OTHER.CFG" ] || fail "send wrote beside a run"
    out=$("$LAB_TOOL" clear "$T/lab.toml" -o "$T/10b" 2>&1)
    expect "clear before the journal is collected" "^pc01 +FAIL +refused: .*BULEVI.JNL.* is not collected" "$(line pc01 "$out")"
    [ -e "$T/ws1/drive/TEST/BULEVI.CFG" ] || fail "clear took away the configuration of a run whose journal is not collected"
    out=$("$LAB_TOOL" collect "$T/lab.toml" -o "$T/10b" 2>&1)
    expect "collect the broken-off run" "^pc01 +ok " "$(line pc01 "$out")"
    for f in BULEVI.JNL BULEVI07.CSV; do
      cmp "$T/ws1/drive/TEST/$f" "$T/10b/pc01/TEST/$f" || fail "the collected $f differs"
    done
    # Every file collected, but the run is broken off: resuming it needs the
    # key its configuration carries, so clear keeps the configuration.
    out=$("$LAB_TOOL" clear "$T/lab.toml" -o "$T/10b" 2>&1)
    expect "clear of a broken-off run" "^pc01 +FAIL +refused, a run was interrupted and not finished \(interrupted: .*\): resume it.*; the configuration stays$" "$(line pc01 "$out")"
    cmp -s "$T/real/BULEVI.CFG" "$T/ws1/drive/TEST/BULEVI.CFG" || fail "clear took away the configuration of a broken-off run"
    # The report names the results file the run had begun as broken off; the
    # collected copy tells the run as the workstation would, and the results
    # recovered from it (in a scratch copy laid out the same way) carry the
    # answers the keys gave.
    out=$("$RESULTS" report "$T/10b" -o "" 2>&1)
    expect "report of the collection" "^  pc01/TEST/BULEVI07.CSV: incomplete file: the run was broken off" "$out"
    out=$("$RESULTS" status --drive-root "$T/10b/pc01" 2>&1)
    expect "status of the collected copy" "^Interrupted: .*BULEVI" "$out"
    expect "status of the collected copy" "questions answered: 2 of 20; position on screen 3 of 20" "$out"
    mkdir -p "$T/real/class/pc01/TEST"
    cp "$T/10b/pc01/TEST/BULEVI.JNL" "$T/real/class/pc01/TEST/"
    "$RESULTS" recover --drive-root "$T/real/class/pc01" >/dev/null 2>&1 || fail "recover from the collected journal"
    given=$(iconv -f cp1251 -t utf-8 "$T/real/class/pc01/TEST/BULEVI07.CSV" 2>/dev/null | cut -d, -f5,6 | grep -E '^ [123],')
    [ "$given" = $' 1,0100  \n 2,0010  \n 3,0000  ' ] || fail "the recovered answers are not those given: $given"
    out=$("$RESULTS" report "$T/real/class" -o "" 2>&1)
    expect "report of the collected run" "^Files found: 1; in the report: 1 student of 1 test; left out: 0\.$" "$out"
  fi
  if kill -0 $runner 2>/dev/null; then kill -KILL -- "-$runner" 2>/dev/null; fi
  wait $runner 2>/dev/null
  runner=
fi

# pc02 stops; pc03's host key changes. Both are listed, pc01 is unaffected.
kill "${pids[2]}"; wait "${pids[2]}" 2>/dev/null
kill "${pids[3]}"; wait "${pids[3]}" 2>/dev/null
rm -f "$T/ws3/host_key" "$T/ws3/host_key.pub"
ssh-keygen -q -t ed25519 -N '' -f "$T/ws3/host_key"
start_sshd 3
out=$("$LAB_TOOL" check "$T/lab.toml" 2>&1); rc=$?
[ $rc -eq 1 ] || fail "check with faults exit $rc, want 1"
expect "pc01 unaffected" "^pc01 +ok " "$(line pc01 "$out")"
expect "pc02 stopped" "^pc02 +FAIL +connection refused" "$(line pc02 "$out")"
expect "pc03 new key" "^pc03 +FAIL +the computer's host key differs from the one in known_hosts: .*nothing was sent. Ask the IT person, and after checking remove the old key with ssh-keygen -R" "$(line pc03 "$out")"
rm -f "$T/ws3/drive/TEST/BULEVI.CFG"
"$LAB_TOOL" send "$T/lab.toml" "$T/BULEVI.CFG" >/dev/null 2>&1
[ ! -e "$T/ws3/drive/TEST/BULEVI.CFG" ] || fail "a configuration went to a computer with a changed host key"

# A lab file with a fault is refused with its reason, and nothing is tried.
for bad in 'program = "kvarelon"' \
  $'program = "kvarelon"\n[[workstation]]\nname = "pc01"\nhost = "127.0.0.1"\n[[workstation]]\nname = "PC01"\nhost = "127.0.0.1"' \
  $'program = "kvarelon"\n[[workstation]]\nname = "../up"\nhost = "127.0.0.1"' \
  $'program = "kvarelon"\ncommand_timeout = 0\n[[workstation]]\nname = "pc01"\nhost = "127.0.0.1"' \
  'program = '; do
  printf '%s\n' "$bad" >"$T/bad.toml"
  out=$("$LAB_TOOL" check "$T/bad.toml" 2>&1); rc=$?
  [ $rc -eq 2 ] || fail "bad lab file exit $rc: $bad"
  expect "bad lab file" "lab file .*bad.toml" "$out"
done

[ $fails -eq 0 ] || exit 1
if [ -z "$real_run" ]; then echo "all lab checks passed but the real run, which was skipped"; exit 77; fi
echo "all lab checks passed"
