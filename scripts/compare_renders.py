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


def read_png(path):
    """Rows of bytes of an 8-bit, non-interlaced PNG (what cairo writes)."""
    with open(path, "rb") as f:
        blob = f.read()
    pos = 8
    idat = b""
    width = height = channels = 0
    while pos < len(blob):
        (length,) = struct.unpack(">I", blob[pos:pos + 4])
        kind = blob[pos + 4:pos + 8]
        body = blob[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0:
                raise ValueError(f"{path}: only 8-bit non-interlaced PNGs are read")
            channels = {2: 3, 6: 4, 0: 1, 4: 2}[colour]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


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
