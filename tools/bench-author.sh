#!/usr/bin/env bash
# Benchmark of `kvarelon-author build`: the wall time of the real tool making
# a program file, for the reference test and for the largest test a program
# can carry (40 questions of six answers with long texts in every field, a
# picture of 400 x 300 at every question and a second one for its
# explanation, drawn like a scanned figure: shapes with a little noise, so
# that each PNG is some 100 KB). A question bank of 1,000 questions is
# imported into at most 40 of them, so this is the largest `build` meets.
# Each is run RUNS times; the median and the slowest run are printed.
# Usage: tools/bench-author.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-11}"
author="$build/tools/author/kvarelon-author"
runner="$build/src/app/kvarelon-runner"
[ -x "$author" ] && [ -x "$runner" ] || { echo "build first: $author or $runner is missing" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The largest test, written by a script.
python3 - "$work/largest" <<'PY'
import os, struct, sys, zlib
folder = sys.argv[1]
os.makedirs(folder)
def png(path, w, h, seed):
    raw = bytearray()
    state = seed
    for y in range(h):
        raw.append(0)
        for x in range(w):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            shade = 255 if ((x // 40 + y // 30 + seed) % 3) else 60
            noise = (state >> 16) & 0x0F
            raw += bytes((max(0, shade - noise), max(0, shade - 2 * noise), max(0, shade - noise)))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(raw), 1)) + chunk(b"IEND", b""))
long = "Дълъг текст на въпроса, който описва подробно условието на задачата. " * 12
lines = ['[test]', 'subject = "Голям тест. "', 'topic = "Всички полета"', 'author = "Автор: проба"',
         'identifier = "GOLIAM"', 'questions = 40', 'answers = 6', '', '[defaults]', 'weight = "1"']
for q in range(1, 41):
    png(os.path.join(folder, f"q{q}.png"), 400, 300, q)
    png(os.path.join(folder, f"e{q}.png"), 400, 300, 1000 + q)
    answers = ", ".join(f'"Отговор {a} на въпрос {q}: {long[:200]}"' for a in range(1, 7))
    lines += ['', '[[question]]', f'text = "{q}. {long}"', f'answers = [{answers}]', 'key = "0100000"',
              f'help = "{long}"', f'answer_help = "{long}"', f'info = "{long}"',
              f'explanation = ["Верен отговор: 2", "{long}", "{long}"]',
              f'picture = "q{q}.png"', f'large_picture = {{ file = "e{q}.png", kind = 2 }}']
with open(os.path.join(folder, "test.toml"), "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
PY

measure() {
  local label="$1" folder="$2" times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$author" build "$folder" -o "$work/program" --runner "$runner" >/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
  done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  local median slowest
  median=$(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p")
  slowest=$(echo "$sorted" | tail -1)
  printf '%-9s folder %6s KiB  program %6s KiB  build median %4d ms  slowest %4d ms  (%d runs)\n' \
    "$label" "$(du -sk "$folder" | cut -f1)" "$(( $(stat -c %s "$work/program") / 1024 ))" "$median" "$slowest" "$runs"
}

measure reference content/reference
measure largest "$work/largest"
