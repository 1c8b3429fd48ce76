#!/usr/bin/env python3
"""Writes the fixtures of the small-format readers (BMP, ICO/CUR, TGA, PCX, WBMP, PNM, PGX, Sun
raster) into tests/data/<format>/.

Every good picture is 13 x 5 pixels (odd, so rows need padding and bit packing) and comes with
<name>.rgba, the pixels it must decode to (straight RGBA, top row first). small_fixtures.txt lists
them. Malformed files go to tests/data/<format>/bad/ and must all fail to decode.

Run it from anywhere: python3 tests/data/make_small_fixtures.py
"""
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.abspath(__file__))
W, H = 13, 5
MANIFEST = []


def scale(v, maxv):
    """A sample of 0..maxv as 0..255, rounded to the nearest (the readers' rule)."""
    if v >= maxv:
        return 255
    return (v * 255 + maxv // 2) // maxv


def write(fmt, name, data, expected=None, bad=False):
    folder = os.path.join(ROOT, fmt, "bad") if bad else os.path.join(ROOT, fmt)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    if expected is not None:
        assert len(expected) == W * H, (name, len(expected))
        base = os.path.splitext(name)[0]
        with open(os.path.join(folder, base + ".rgba"), "wb") as f:
            f.write(bytes(c for px in expected for c in px))
        MANIFEST.append(f"{fmt}/{name}")


# Pictures, top row first, as lists of (r, g, b, a).

def palette(n):
    """n distinct opaque colours."""
    return [((i * 37 + 11) % 256, (i * 91 + 5) % 256, (255 - i * 53) % 256, 255) for i in range(n)]


def indices(n):
    """A colour index per pixel, top row first, that uses every bit of the index."""
    if n == 256:
        return [[(x * 17 + y * 59 + 3) % 256 for x in range(W)] for y in range(H)]
    return [[(x + 3 * y) % n for x in range(W)] for y in range(H)]


def truecolor():
    return [[((x * 19 + y * 7) % 256, (x * 5 + y * 50) % 256, (200 - x * 9 - y * 3) % 256, 255)
             for x in range(W)] for y in range(H)]


def flat(rows):
    return [px for row in rows for px in row]


def pack_bits(values, bits):
    """Indices packed most significant bits first, into whole bytes."""
    out = bytearray()
    acc = nbits = 0
    for v in values:
        acc = (acc << bits) | v
        nbits += bits
        if nbits == 8:
            out.append(acc)
            acc = nbits = 0
    if nbits:
        out.append(acc << (8 - nbits))
    return bytes(out)


def pad(data, align):
    return data + b"\0" * (-len(data) % align)


# ---------------------------------------------------------------------------------------------
# BMP

def bmp_file(dib, pixels, palette_bytes=b"", off_bits=None):
    off = 14 + len(dib) + len(palette_bytes) if off_bits is None else off_bits
    body = dib + palette_bytes + pixels
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, off) + body


def info_header(w, h, bits, compression=0, colors=0, size=40, extra=b""):
    hdr = struct.pack("<IiiHHIIiiII", size, w, h, 1, bits, compression, 0, 2835, 2835, colors, 0)
    hdr += extra
    return hdr + b"\0" * (size - len(hdr))


def bgr0(pal):
    return b"".join(bytes((b, g, r, 0)) for r, g, b, _ in pal)


def bmp_rows(rows, encode_row, bottom_up=True):
    order = reversed(rows) if bottom_up else rows
    return b"".join(pad(encode_row(r), 4) for r in order)


def make_bmp():
    for bits in (1, 2, 4, 8):
        n = 1 << bits
        pal, idx = palette(n), indices(n)
        top_down = bits == 8
        pix = bmp_rows(idx, lambda r: pack_bits(r, bits), bottom_up=not top_down)
        dib = info_header(W, -H if top_down else H, bits)
        write("bmp", f"pal{bits}.bmp", bmp_file(dib, pix, bgr0(pal)),
              [pal[i] for i in flat(idx)])

    # A palette shorter than the depth allows, with the pixel offset right after it.
    pal, idx = palette(5), indices(5)
    write("bmp", "pal8_short.bmp",
          bmp_file(info_header(W, H, 8, colors=5), bmp_rows(idx, bytes), bgr0(pal)),
          [pal[i] for i in flat(idx)])

    tc = truecolor()
    write("bmp", "rgb24.bmp",
          bmp_file(info_header(W, H, 24), bmp_rows(tc, lambda r: b"".join(
              bytes((b, g, r_)) for r_, g, b, _ in r))), flat(tc))
    # 32 bits without masks: the fourth byte is not alpha.
    write("bmp", "rgb32.bmp",
          bmp_file(info_header(W, H, 32), bmp_rows(tc, lambda r: b"".join(
              bytes((b, g, r_, 7)) for r_, g, b, _ in r))), flat(tc))

    # 16 bits: 5-5-5 by default, 5-6-5 through bit fields.
    def fives(x, y):
        return ((x * 3 + y) % 32, (x * 7 + 2 * y) % 32, (31 - x - y) % 32)
    pix555 = bmp_rows([[fives(x, y) for x in range(W)] for y in range(H)], lambda r: b"".join(
        struct.pack("<H", (a << 10) | (b << 5) | c) for a, b, c in r))
    exp555 = [(scale(a, 31), scale(b, 31), scale(c, 31), 255)
              for y in range(H) for x in range(W) for a, b, c in [fives(x, y)]]
    write("bmp", "rgb16.bmp", bmp_file(info_header(W, H, 16), pix555), exp555)

    def px565(x, y):
        return ((x * 3 + y) % 32, (x * 11 + 5 * y) % 64, (31 - x - y) % 32)
    pix565 = bmp_rows([[px565(x, y) for x in range(W)] for y in range(H)], lambda r: b"".join(
        struct.pack("<H", (a << 11) | (b << 5) | c) for a, b, c in r))
    exp565 = [(scale(a, 31), scale(b, 63), scale(c, 31), 255)
              for y in range(H) for x in range(W) for a, b, c in [px565(x, y)]]
    write("bmp", "bf565.bmp", bmp_file(
        info_header(W, H, 16, compression=3) + struct.pack("<III", 0xF800, 0x07E0, 0x001F),
        pix565), exp565)

    # V5 header with an alpha mask: alpha is used.
    def argb(x, y):
        r, g, b, _ = tc[y][x]
        return (r, g, b, (x * 20 + y * 40) % 256)
    rows = [[argb(x, y) for x in range(W)] for y in range(H)]
    masks = struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    v5 = info_header(W, H, 32, compression=3, size=124, extra=masks + b"BGRs")
    write("bmp", "v5_argb32.bmp", bmp_file(v5, bmp_rows(rows, lambda r: b"".join(
        bytes((b, g, r_, a)) for r_, g, b, a in r))), flat(rows))

    # V4 header, 10-10-10-2 bit fields.
    def tens(x, y):
        return ((x * 73 + y * 11) % 1024, (x * 29 + y * 200) % 1024, (1023 - x * 40) % 1024,
                (x + y) % 4)
    pix = bmp_rows([[tens(x, y) for x in range(W)] for y in range(H)], lambda r: b"".join(
        struct.pack("<I", (a << 30) | (rr << 20) | (g << 10) | b) for rr, g, b, a in r))
    exp = [(scale(r, 1023), scale(g, 1023), scale(b, 1023), scale(a, 3))
           for y in range(H) for x in range(W) for r, g, b, a in [tens(x, y)]]
    masks = struct.pack("<IIII", 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000)
    write("bmp", "v4_bf1010102.bmp",
          bmp_file(info_header(W, H, 32, compression=3, size=108, extra=masks), pix), exp)

    # OS/2 1.x core header with a three-byte palette, and a 64-byte OS/2 2.x header.
    pal, idx = palette(16), indices(16)
    core = struct.pack("<IHHHH", 12, W, H, 1, 4)
    write("bmp", "os2_core4.bmp",
          bmp_file(core, bmp_rows(idx, lambda r: pack_bits(r, 4)),
                   b"".join(bytes((b, g, r)) for r, g, b, _ in pal)),
          [pal[i] for i in flat(idx)])
    os2v2 = info_header(W, H, 8, size=64)
    pal, idx = palette(256), indices(256)
    write("bmp", "os2v2_pal8.bmp", bmp_file(os2v2, bmp_rows(idx, bytes), bgr0(pal)),
          [pal[i] for i in flat(idx)])
    core24 = struct.pack("<IHHHH", 12, W, H, 1, 24)
    write("bmp", "os2_core24.bmp", bmp_file(core24, bmp_rows(tc, lambda r: b"".join(
        bytes((b, g, r_)) for r_, g, b, _ in r))), flat(tc))

    # RLE8 and RLE4 with every kind of code. Stored bottom-up: file row 0 is the bottom row.
    # Row plan (file order): run + absolute, run crossing nothing, delta (+2 x, +1 row), then
    # end of line, then a short row ended by end of bitmap. Skipped pixels stay transparent.
    clear = (0, 0, 0, 0)
    for bits, comp in ((8, 1), (4, 2)):
        n = 1 << bits
        pal = palette(n)
        grid = [[clear] * W for _ in range(H)]  # file rows
        data = bytearray()

        def run(row, x0, count, value_pair):
            # value_pair: (index for even, index for odd) positions
            for i in range(count):
                grid[row][x0 + i] = pal[value_pair[i % 2]]

        if bits == 8:
            # row 0: run of 5 x idx 200, absolute 4 pixels, run of 4 x idx 3
            data += bytes((5, 200)); run(0, 0, 5, (200, 200))
            absv = [10, 20, 30, 40]
            data += bytes((0, 4)) + bytes(absv)
            for i, v in enumerate(absv):
                grid[0][5 + i] = pal[v]
            data += bytes((4, 3)); run(0, 9, 4, (3, 3))
            data += bytes((0, 0))
            # row 1: absolute of odd length 3 (padded), then end of line
            data += bytes((0, 3, 7, 8, 9, 0)); run(1, 0, 1, (7, 7)); run(1, 1, 1, (8, 8))
            run(1, 2, 1, (9, 9))
            data += bytes((2, 50)); run(1, 3, 2, (50, 50))
            # delta: +2 in x, +1 row -> row 2, x = 7
            data += bytes((0, 2, 2, 1))
            data += bytes((6, 99)); run(2, 7, 6, (99, 99))
            data += bytes((0, 0))
            # row 3: a run longer than the row is cut at its end
            data += bytes((20, 77)); run(3, 0, 13, (77, 77))
            data += bytes((0, 0))
            # row 4: two pixels then end of bitmap
            data += bytes((2, 1)); run(4, 0, 2, (1, 1))
            data += bytes((0, 1))
        else:
            # row 0: run of 5 alternating 0xA/0xB, absolute 5 nibbles (padded to a word)
            data += bytes((5, 0xAB)); run(0, 0, 5, (0xA, 0xB))
            data += bytes((0, 5, 0x12, 0x34, 0x50, 0))
            for i, v in enumerate((1, 2, 3, 4, 5)):
                grid[0][5 + i] = pal[v]
            data += bytes((3, 0xCC)); run(0, 10, 3, (0xC, 0xC))
            data += bytes((0, 0))
            # row 1: absolute of 3 nibbles (2 bytes), then delta +4 x +2 rows -> row 3, x = 7
            data += bytes((0, 3, 0x67, 0x80))
            for i, v in enumerate((6, 7, 8)):
                grid[1][i] = pal[v]
            data += bytes((0, 2, 4, 2))
            data += bytes((6, 0xDE)); run(3, 7, 6, (0xD, 0xE))
            data += bytes((0, 0))
            # row 4: run then end of bitmap
            data += bytes((13, 0xF0)); run(4, 0, 13, (0xF, 0x0))
            data += bytes((0, 1))
        dib = info_header(W, H, bits, compression=comp, colors=n)
        write("bmp", f"rle{bits}.bmp", bmp_file(dib, bytes(data), bgr0(pal)),
              flat(list(reversed(grid))))

    # Malformed.
    good = bmp_file(info_header(W, H, 24), bmp_rows(tc, lambda r: b"".join(
        bytes((b, g, r_)) for r_, g, b, _ in r)))
    write("bmp", "truncated_header.bmp", good[:30], bad=True)
    write("bmp", "truncated_pixels.bmp", good[:len(good) - 40], bad=True)
    write("bmp", "wrong_magic.bmp", b"BX" + good[2:], bad=True)
    write("bmp", "huge.bmp", bmp_file(info_header(1 << 30, 1 << 30, 24), b"\0" * 64), bad=True)
    write("bmp", "huge_rows.bmp", bmp_file(info_header(4000, 4000, 24), b"\0" * 64), bad=True)
    write("bmp", "zero_width.bmp", bmp_file(info_header(0, H, 24), b"\0" * 256), bad=True)
    write("bmp", "zero_height.bmp", bmp_file(info_header(W, 0, 24), b"\0" * 256), bad=True)
    write("bmp", "min_height.bmp", bmp_file(info_header(W, -2**31, 24), b"\0" * 256), bad=True)
    write("bmp", "bad_header_size.bmp",
          bmp_file(struct.pack("<I", 7) + b"\0" * 36, b"\0" * 256), bad=True)
    write("bmp", "bad_depth.bmp", bmp_file(info_header(W, H, 7), b"\0" * 512), bad=True)
    write("bmp", "bitfields24.bmp", bmp_file(info_header(W, H, 24, compression=3) +
                                             b"\0" * 12, b"\0" * 512), bad=True)
    pal = bgr0(palette(256))
    cut = bmp_file(info_header(W, H, 8), b"", pal)
    write("bmp", "cut_palette.bmp", cut[:14 + 40 + 100], bad=True)
    rle_dib = info_header(W, H, 8, compression=1, colors=256)
    write("bmp", "rle8_truncated.bmp", bmp_file(rle_dib, bytes((5, 1, 0, 0, 3)), pal), bad=True)
    write("bmp", "rle8_absolute_cut.bmp", bmp_file(rle_dib, bytes((0, 200, 1, 2, 3)), pal),
          bad=True)
    write("bmp", "rle8_no_end.bmp", bmp_file(rle_dib, bytes((5, 1, 0, 0)) * 3, pal), bad=True)
    write("bmp", "rle8_huge_eob.bmp",
          bmp_file(info_header(1 << 20, 1 << 14, 8, compression=1, colors=256),
                   bytes((0, 1)), pal), bad=True)
    write("bmp", "rle4_depth8.bmp", bmp_file(info_header(W, H, 8, compression=2), b"\0\1", pal),
          bad=True)
    write("bmp", "embedded_png.bmp", bmp_file(info_header(W, H, 0, compression=5),
                                              b"\x89PNG\r\n\x1a\n" + b"\0" * 32), bad=True)


def main():
    make_bmp()
    with open(os.path.join(ROOT, "small_fixtures.txt"), "w") as f:
        f.write("# Written by make_small_fixtures.py: good pictures of the small-format readers.\n")
        for line in MANIFEST:
            f.write(line + "\n")


if __name__ == "__main__":
    main()
