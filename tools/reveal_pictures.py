#!/usr/bin/env python3
"""Draws the reveal effects of content/reveal_effects.toml as one SVG picture
for docs/authoring.md: one 10 x 10 grid per effect, each tile coloured by the
step at which it is painted (dark first, light last).

    python3 tools/reveal_pictures.py [effects.toml] [out.svg]
"""
import pathlib
import sys
import tomllib
from xml.sax.saxutils import escape

ROOT = pathlib.Path(__file__).resolve().parent.parent
# Dark blue through green to yellow: the order reads without numbers.
ANCHORS = [(68, 1, 84), (59, 82, 139), (33, 145, 140), (94, 201, 98), (253, 231, 37)]
CELL, GAP, COLUMNS, CAPTION = 12, 28, 6, 30


def colour(step):
    t = (step - 1) / 99 * (len(ANCHORS) - 1)
    i = min(int(t), len(ANCHORS) - 2)
    f = t - i
    a, b = ANCHORS[i], ANCHORS[i + 1]
    return "#%02x%02x%02x" % tuple(round(a[k] + (b[k] - a[k]) * f) for k in range(3))


def main():
    source = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "content/reveal_effects.toml"
    out = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "docs/reveal-effects.svg"
    effects = tomllib.loads(source.read_text(encoding="utf-8"))["effect"]
    grid = 10 * CELL
    rows = (len(effects) + COLUMNS - 1) // COLUMNS
    width = COLUMNS * (grid + GAP) + GAP
    height = rows * (grid + CAPTION + GAP) + GAP
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
             f'font-family="sans-serif" font-size="11">',
             f'<rect width="{width}" height="{height}" fill="white"/>']
    for n, effect in enumerate(effects):
        x0 = GAP + (n % COLUMNS) * (grid + GAP)
        y0 = GAP + (n // COLUMNS) * (grid + CAPTION + GAP)
        parts.append(f'<g><title>{n + 1}: {escape(effect["description"])}</title>')
        for r, row in enumerate(effect["order"]):
            for c, step in enumerate(row):
                parts.append(f'<rect x="{x0 + c * CELL}" y="{y0 + r * CELL}" width="{CELL}" height="{CELL}" '
                             f'fill="{colour(step)}"/>')
        parts.append(f'<text x="{x0}" y="{y0 + grid + 14}" font-weight="bold">{n + 1}</text>')
        words = effect["description"].split(" - ", 1)[-1]
        if len(words) > 22:
            words = words[:21] + "…"
        parts.append(f'<text x="{x0 + 18}" y="{y0 + grid + 14}">{escape(words)}</text></g>')
    parts.append("</svg>\n")
    out.write_text("\n".join(parts), encoding="utf-8")


if __name__ == "__main__":
    main()
