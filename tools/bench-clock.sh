#!/usr/bin/env bash
# Clock benchmark: does the test clock keep to the wall clock over a whole run,
# with the process stopped in the middle and the machine saturated?
#
# The real program runs a test with a time limit for the whole test on a
# virtual X screen, driven through its accessibility tree: the run starts,
# moves to the second question and is then left alone. Halfway through, the
# process is stopped (SIGSTOP) for a while, and busy loops keep every core
# occupied for the whole run. The run ends by itself on the tick at which the
# limit is passed; then the seconds recorded in the results file are compared
# with the wall clock between the press of "Въведи" and the end.
#
# Usage: tools/bench-clock.sh [BUILD_DIR] [MINUTES] [STALL_SECONDS] [BUSY_LOOPS]
#   defaults: build 3 20 <number of cores + 1>
# Not a test: it takes MINUTES minutes and prints figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
minutes="${2:-3}"
stall="${3:-20}"
loops="${4:-$(($(nproc) + 1))}"
build="$(realpath -m "$build")"
program="$build/src/app/kvarelon"
tool="$build/tools/config/kvarelon-config"
[ -x "$program" ] && [ -x "$tool" ] || { echo "build first: $program or $tool is missing" >&2; exit 1; }

if [ -z "${KVARELON_BENCH_INNER:-}" ]; then
  # Once more, on a virtual screen with its own accessibility bus.
  KVARELON_BENCH_INNER=1 exec tests/e2e/desktop-session.sh bash "$0" "$build" "$minutes" "$stall" "$loops"
fi

drive="$(mktemp -d "$build/bench-clock-XXXXXX")"
busy=()
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$drive"
}
trap cleanup EXIT

# Every core busy, at the program's own priority, for the whole run.
for _ in $(seq "$loops"); do
  bash -c 'while :; do :; done' &
  busy+=("$!")
done

KVARELON_PROGRAM="$program" KVARELON_CONFIG_TOOL="$tool" PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -W ignore - "$drive" "$minutes" "$stall" "$loops" <<'EOF'
import pathlib
import signal
import sys
import time

sys.path.insert(0, "tests/e2e")
from desktop import Program, build_config  # noqa: E402

drive, minutes, stall, loops = pathlib.Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
build_config(drive / "TEST" / "BULEVI.CFG", {
    "identification_required": 0, "single_choice": 1, "go_back": 1, "skipping": 1,
    "minutes_per_test": minutes, "results_file": 1, "results_file_number": 9})

p = Program(drive)
p.main_window(timeout=120)
p.set_text("Text_Dru(0)", "Мария Петрова")
p.set_text("klas(0)", " 7")
p.set_text("klas(1)", "10б")
pressed = time.monotonic()
p.click("cmdTest(0)")
p.wait_text("Text_Dru(1)", "№1/1/20", timeout=60)
p.select("Otgowor_E(1)")
p.next("№2/2/20")

limit = 60 * minutes
# Halfway: the process stops for `stall` seconds.
while time.monotonic() - pressed < limit / 2:
    time.sleep(0.1)
p.process.send_signal(signal.SIGSTOP)
stopped = time.monotonic()
while time.monotonic() - stopped < stall:
    time.sleep(0.05)
p.process.send_signal(signal.SIGCONT)
stalled = time.monotonic() - stopped

# The run ends by itself once the limit is passed.
while p.running() and time.monotonic() - pressed < limit + stall + 120:
    time.sleep(0.02)
ended = time.monotonic()
if p.running():
    p.kill()
    sys.exit(f"the run did not end within {limit + stall + 120} s")
wall = ended - pressed

results = next((drive / "TEST").glob("BULEVI*.CSV"))
recorded = 0
for line in results.read_bytes().decode("cp1251").split("\r\n"):
    fields = line.split(",")
    if len(fields) == 11 and fields[0] == "BULEVI" and fields[4].strip().isdigit():
        recorded += int(fields[8])

print(f"limit for the test     {limit} s: the run ends on its second {limit + 1}")
print(f"busy loops             {loops} (cores: {__import__('os').cpu_count()})")
print(f"stopped (SIGSTOP)      {stalled:.1f} s, halfway")
print(f"wall clock             {wall:.2f} s from the press of \"Въведи\" to the end of the process")
print(f"recorded seconds       {recorded} s (sum of the results file's seconds column)")
print(f"wall - recorded        {wall - recorded:+.2f} s (start-up of the run and the end of the process included)")
print(f"end after the limit    {wall - (limit + 1):+.2f} s late against second {limit + 1} of the wall clock")
EOF
