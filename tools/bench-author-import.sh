#!/usr/bin/env bash
# Import benchmark: the wall time of the real kvarelon-author import on a
# bank of 1,000 questions, as Moodle XML (HTML texts in CDATA, feedback per
# answer, hints, one base64 picture in every tenth question) and as GIFT
# (titles, weights, feedback, escapes). Each run writes a fresh test folder
# (the first 40 questions; the other 960 are listed as not fitting).
# Prints the median and the slowest of RUNS runs, in milliseconds.
# Usage: tools/bench-author-import.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-11}"
author="$build/tools/author/kvarelon-author"
[ -x "$author" ] || { echo "build first: $author is missing" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import base64, struct, sys, zlib
work = sys.argv[1]
def png(w, h):
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    raw = b''.join(b'\x00' + b'\x80\x40\x20' * w for _ in range(h))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
picture = base64.b64encode(png(200, 150)).decode()
xml = ['<?xml version="1.0" encoding="UTF-8"?>\n<quiz>\n',
       '<question type="category"><category><text>$course$/top/Булеви функции</text></category></question>\n']
gift = ['$CATEGORY: Булеви функции\n\n']
for q in range(1, 1001):
    img = f'<p><img src="@@PLUGINFILE@@/p{q}.png"></p>' if q % 10 == 0 else ''
    files = f'<file name="p{q}.png" path="/" encoding="base64">{picture}</file>' if q % 10 == 0 else ''
    xml.append(f'''<question type="multichoice"><name><text>Въпрос {q}</text></name>
<questiontext format="html"><text><![CDATA[<p>На какво е равен изразът <b>A ^ (A v B)</b> при набор {q}?</p>{img}]]></text>{files}</questiontext>
<generalfeedback format="html"><text><![CDATA[<p>По закона за поглъщането.</p><ul><li>A ^ (A v B) = A</li></ul>]]></text></generalfeedback>
<defaultgrade>1.0000000</defaultgrade><single>true</single>
<answer fraction="0" format="html"><text>A v B</text><feedback format="html"><text>Не.</text></feedback></answer>
<answer fraction="0" format="html"><text>B</text><feedback format="html"><text>Не.</text></feedback></answer>
<answer fraction="100" format="html"><text>A</text><feedback format="html"><text>Да.</text></feedback></answer>
<answer fraction="0" format="html"><text>A ^ B</text><feedback format="html"><text>Не.</text></feedback></answer>
<hint format="html"><text>Помислете за закона за поглъщането.</text></hint>
</question>
''')
    gift.append(f'''// въпрос {q}
::Въпрос {q}::На какво е равен изразът A ^ (A v B) при набор {q}? \\{{{q}\\}} {{
  ~A v B#Не.
  ~%-50%B#Не.
  =A#Да.
  ~A ^ B#Не.
  ####По закона за поглъщането.
}}

''')
xml.append('</quiz>\n')
open(f'{work}/bank.xml', 'w').write(''.join(xml))
open(f'{work}/bank.gift', 'w').write(''.join(gift))
PY

# Wall time and the processor time the import used (user + system): on a
# busy machine the wall time grows, the processor time hardly.
python3 - "$author" "$work" "$runs" <<'PY'
import os, resource, shutil, statistics, subprocess, sys, time
author, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
for bank in ('bank.xml', 'bank.gift'):
    walls, cpus = [], []
    for _ in range(runs):
        shutil.rmtree(f'{work}/out', ignore_errors=True)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        subprocess.run([author, 'import', f'{work}/{bank}', '-o', f'{work}/out'],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        walls.append((time.monotonic() - start) * 1000)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append((after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000)
    size = os.path.getsize(f'{work}/{bank}') // 1024
    print(f'{bank}: 1000 questions, {size} KiB: wall median {statistics.median(walls):.0f} ms '
          f'(slowest {max(walls):.0f}), processor median {statistics.median(cpus):.0f} ms '
          f'(slowest {max(cpus):.0f}) over {runs} runs')
PY
