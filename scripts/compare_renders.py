#!/usr/bin/env python3
"""Renders the main window with two builds of quenmoor-render and compares them pixel by pixel.

    python3 scripts/compare_renders.py BEFORE_RENDER AFTER_RENDER [WIDTHxHEIGHT ...]

Each picture (a one-colour PNG of that pixel size, made here) is rendered in inches and in
centimetres by both programs, with the test fonts (tests/fonts.conf). Prints, per render, whether
the two windows are the same, and if not how many pixels differ and where. Exits 1 when any
render differs. Needs only Python's standard library.

The default pictures are ones whose texts fit their places, which must draw alike in any two
builds. (1000 x 1000 and 400 x 300 once had their last graph label cut at the view's edge; they
now differ from such a build at that label only.)
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "art"))
from pngtool import read_png  # noqa: E402

ORDINARY = ["6000x4000", "3000x2000", "4000x3000", "2000x3000", "4000x6000", "3000x4000"]


def write_png(path, width, height, rgb=(40, 120, 200)):
    row = b"\x00" + bytes(rgb) * width
    z = zlib.compressobj(1)
    data = b"".join(z.compress(row) for _ in range(height)) + z.flush()

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", data))
        f.write(chunk(b"IEND", b""))


def differences(before, after):
    wb, hb, cb, rb = read_png(before)
    wa, ha, ca, ra = read_png(after)
    if (wb, hb, cb) != (wa, ha, ca):
        return f"sizes differ: {wb}x{hb} vs {wa}x{ha}"
    count = 0
    box = None
    for y in range(hb):
        if rb[y] == ra[y]:
            continue
        for x in range(wb):
            if rb[y][x * cb:(x + 1) * cb] != ra[y][x * ca:(x + 1) * ca]:
                count += 1
                box = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)) if box else (x, y, x, y)
    return None if count == 0 else f"{count} pixels differ within {box}"


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    before, after = sys.argv[1], sys.argv[2]
    sizes = sys.argv[3:] or ORDINARY
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, FONTCONFIG_FILE=os.path.join(here, "..", "tests", "fonts.conf"))
    failed = False
    with tempfile.TemporaryDirectory(prefix="quenmoor-compare-") as work:
        for size in sizes:
            width, height = (int(v) for v in size.split("x"))
            picture = os.path.join(work, f"{size}.png")
            write_png(picture, width, height)
            for units in ("in", "cm"):
                outputs = []
                for name, program in (("before", before), ("after", after)):
                    out = os.path.join(work, f"{size}-{units}-{name}.png")
                    subprocess.run([program, "--units", units, picture, "-o", out], env=env,
                                   check=True)
                    outputs.append(out)
                result = differences(*outputs)
                print(f"{size:>12} {units}: {'same' if result is None else result}")
                failed = failed or result is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
