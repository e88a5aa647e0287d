#!/usr/bin/env bash
# Fuzzes the readers of the files a teacher or an author hands over.
#
#   tools/fuzz.sh                      every target for 30 s (CI)
#   tools/fuzz.sh -s 60 config_text    one target for 60 s
#   tools/fuzz.sh --campaign           every target for 10 million inputs each
#   tools/fuzz.sh --campaign -r 50000000 bundle_source
#
# Targets (tests/fuzz/fuzz_<target>.cpp, seeds in tests/fuzz/corpus/<target>):
#   config_reader   the program's reader of \TEST\<id>.CFG
#   payload         the sealed test a program carries, and its bundle stream
#   config_dump     kvarelon-config dump of any binary file
#   config_text     kvarelon-config build of any TOML text
#   bundle_source   the content generator's reader of test.toml
#   gift_import     kvarelon-author import of a GIFT question bank
#   xml_import      kvarelon-author import of a Moodle XML question bank
#
# Builds tests/fuzz with clang (libFuzzer, AddressSanitizer, UBSan) in
# $KVARELON_FUZZ_BUILD (default build-fuzz) and fails when it finds anything.
# A bounded run works on a copy of the seed corpus. A campaign (-runs instead
# of a time limit; about 20 minutes per target on one core at ~10,000
# inputs/s) keeps its growing corpus in $KVARELON_FUZZ_BUILD/corpus/<target>,
# so the next campaign goes on from there; run it on a machine of your own,
# not on a shared CI runner. KVARELON_FUZZ_SANITIZERS=undefined (with a build
# folder of its own) leaves AddressSanitizer out for several times the speed.
# Each finding is copied to
# tests/fuzz/regressions/<target>/, which the ordinary tests replay
# (FuzzReplay.<target>); fix the fault and commit the file with the fix.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVARELON_FUZZ_BUILD:-$root/build-fuzz}
all_targets=(config_reader config_dump config_text bundle_source journal_reader results_reader gift_import xml_import)
all_targets+=(payload)
seconds=30
runs=10000000
campaign=0
targets=()

usage() { sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; }

while (($# > 0)); do
  case "$1" in
    -s | --seconds) seconds=$2; shift 2 ;;
    -r | --runs) runs=$2; campaign=1; shift 2 ;;
    --campaign) campaign=1; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
# The old form: a bare number of seconds.
if ((${#targets[@]} == 1)) && [[ ${targets[0]} =~ ^[0-9]+$ ]]; then
  seconds=${targets[0]}
  targets=()
fi
((${#targets[@]} > 0)) || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "fuzz.sh: no target $t (${all_targets[*]})" >&2; exit 2; }
done

max_len() {
  case "$1" in
    config_reader | config_dump) echo 6000 ;;  # past record 83 and beyond
    config_text) echo 8192 ;;
    bundle_source) echo 32768 ;;  # the reference test's source is 20 KB
    gift_import | xml_import) echo 32768 ;;
  esac
}

CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKVARELON_FUZZ_SANITIZERS="${KVARELON_FUZZ_SANITIZERS:-address,undefined}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/kvarelon_fuzz_}"

# Allocation and free stacks cost most of the time of a target that builds
# the engine per input; without them AddressSanitizer finds the same errors,
# two to three times as fast. Run a finding again by hand (the command is
# printed) for the full report.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=0}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for t in "${targets[@]}"; do
  found="$work/found-$t"
  mkdir -p "$found"
  if ((campaign)); then
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    limit=(-runs="$runs")
    echo "== $t: campaign of $runs inputs, corpus $corpus"
  else
    corpus="$work/corpus-$t"
    mkdir -p "$corpus"
    limit=(-max_total_time="$seconds")
    echo "== $t: $seconds s"
  fi
  cp -n "$root/tests/fuzz/corpus/$t"/* "$corpus/" 2>/dev/null || true
  status=0
  "$build/kvarelon_fuzz_$t" "$corpus" "${limit[@]}" -max_len="$(max_len "$t")" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$found/" -print_final_stats=1 2>"$work/log-$t" || status=$?
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$work/log-$t" || true
  shopt -s nullglob
  findings=("$found"/*)
  shopt -u nullglob
  if ((${#findings[@]} > 0)); then
    mkdir -p "$root/tests/fuzz/regressions/$t"
    for f in "${findings[@]}"; do
      cp "$f" "$root/tests/fuzz/regressions/$t/$(basename "$f")"
      echo "fuzz.sh: $t: finding kept as tests/fuzz/regressions/$t/$(basename "$f");" \
        "full report: $build/kvarelon_fuzz_$t tests/fuzz/regressions/$t/$(basename "$f")" >&2
    done
    grep -E -A12 '^==[0-9]+==|SUMMARY|deadly signal' "$work/log-$t" | head -40 >&2 || true
    failed=1
  elif ((status != 0)); then
    echo "fuzz.sh: $t: the fuzzer stopped with status $status" >&2
    tail -20 "$work/log-$t" >&2
    failed=1
  fi
done
((failed == 0)) || exit 1
echo "fuzz.sh: no findings (${targets[*]})"
