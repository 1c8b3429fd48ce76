#!/usr/bin/env python3
"""Writes the fixtures of the small-format readers (BMP, ICO/CUR, TGA, PCX, WBMP, PNM, PGX, Sun
raster) into tests/data/<format>/.

Good pictures are mostly 13 x 5 pixels (odd, so rows need padding and bit packing); each comes
with <name>.rgba, the pixels it must decode to (straight RGBA, top row first). small_fixtures.txt
lists them with their sizes. Malformed files go to tests/data/<format>/bad/ and must all fail to decode.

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


def write(fmt, name, data, expected=None, bad=False, size=(W, H)):
    folder = os.path.join(ROOT, fmt, "bad") if bad else os.path.join(ROOT, fmt)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    if expected is not None:
        assert len(expected) == size[0] * size[1], (name, len(expected))
        base = os.path.splitext(name)[0]
        with open(os.path.join(folder, base + ".rgba"), "wb") as f:
            f.write(bytes(c for px in expected for c in px))
        MANIFEST.append(f"{fmt}/{name} {size[0]} {size[1]}")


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


# ---------------------------------------------------------------------------------------------
# ICO and CUR

def icon_dib(bits, rows_xor, mask_rows, pal=None, compression=0):
    """A bitmap entry: header with doubled height, palette, colour rows and AND mask."""
    w, h = len(rows_xor[0]), len(rows_xor)
    hdr = info_header(w, 2 * h, bits, compression=compression)
    if bits <= 8:
        body = bmp_rows(rows_xor, lambda r: pack_bits(r, bits))
    elif bits == 24:
        body = bmp_rows(rows_xor, lambda r: b"".join(bytes((b, g, r_)) for r_, g, b, _ in r))
    else:
        body = bmp_rows(rows_xor, lambda r: b"".join(bytes((b, g, r_, a)) for r_, g, b, a in r))
    mask = bmp_rows(mask_rows, lambda r: pack_bits(r, 1)) if mask_rows is not None else b""
    return hdr + (bgr0(pal) if pal else b"") + body + mask


def icon_file(entries, kind=1):
    """entries: (width, height, bits, data); returns the file."""
    head = struct.pack("<HHH", 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    directory, blobs = b"", b""
    for w, h, bits, data in entries:
        planes, bitcount = (1, bits) if kind == 1 else (3, 4)  # a cursor's hot spot
        directory += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, planes, bitcount,
                                 len(data), offset + len(blobs))
        blobs += data
    return head + directory + blobs


def make_ico():
    mask = [[1 if (x + y) % 4 == 0 else 0 for x in range(W)] for y in range(H)]
    pal, idx = palette(16), indices(16)
    exp = [(*pal[i][:3], 0 if m else 255) for i, m in zip(flat(idx), flat(mask))]
    write("ico", "pal4.ico", icon_file([(W, H, 4, icon_dib(4, idx, mask, pal))]), exp)

    tc = truecolor()
    exp24 = [(*c[:3], 0 if m else 255) for c, m in zip(flat(tc), flat(mask))]
    write("ico", "rgb24.cur", icon_file([(W, H, 24, icon_dib(24, tc, mask))], kind=2), exp24)

    # The largest picture wins, and among equals the deepest: a 1-bit picture of the same size
    # comes first, smaller ones around it.
    argb = [[(r, g, b, (x * 20 + y * 40) % 256) for x, (r, g, b, _) in enumerate(row)]
            for y, row in enumerate(tc)]
    small = [[(9, 9, 9, 255)] * 3 for _ in range(2)]
    entries = [
        (3, 2, 24, icon_dib(24, small, [[0] * 3] * 2)),
        (W, H, 1, icon_dib(1, indices(2), mask, palette(2))),
        (W, H, 32, icon_dib(32, argb, [[1] * W] * H)),  # alpha wins over the mask
        (1, 1, 8, icon_dib(8, [[0]], [[0]], palette(256))),
    ]
    write("ico", "multi.ico", icon_file(entries), flat(argb))

    # 32 bits with every alpha byte zero: the mask decides; no mask at all: opaque.
    zero = [[(r, g, b, 0) for r, g, b, _ in row] for row in tc]
    write("ico", "rgb32_zero_alpha.ico",
          icon_file([(W, H, 32, icon_dib(32, zero, mask))]), exp24)
    pal8, idx8 = palette(256), indices(256)
    write("ico", "pal8_no_mask.ico", icon_file([(W, H, 8, icon_dib(8, idx8, None, pal8))]),
          [pal8[i] for i in flat(idx8)])

    good = icon_file([(W, H, 24, icon_dib(24, tc, mask))])
    write("ico", "truncated_directory.ico", good[:14], bad=True)
    write("ico", "truncated_pixels.ico", good[:6 + 16 + 40 + 100], bad=True)
    write("ico", "no_entries.ico", struct.pack("<HHH", 0, 1, 0), bad=True)
    write("ico", "wrong_reserved.ico", b"\1\0" + good[2:], bad=True)
    entry_past_end = bytearray(good)
    struct.pack_into("<I", entry_past_end, 6 + 12, len(good) + 10)
    write("ico", "entry_past_end.ico", bytes(entry_past_end), bad=True)
    huge = info_header(1 << 20, 1 << 21, 32) + b"\0" * 64
    write("ico", "huge.ico", icon_file([(0, 0, 32, huge)]), bad=True)
    write("ico", "zero_height.ico", icon_file([(W, H, 24, info_header(W, 1, 24) + b"\0" * 300)]),
          bad=True)
    write("ico", "rle_icon.ico", icon_file([(W, H, 8, info_header(W, 2 * H, 8, compression=1) +
                                              bgr0(pal8) + b"\0\1")]), bad=True)
    write("ico", "cut_palette.ico", icon_file([(W, H, 8, info_header(W, 2 * H, 8) +
                                                bgr0(pal8)[:300])]), bad=True)


# ---------------------------------------------------------------------------------------------
# TGA

def tga_header(image_type, bits, descriptor=0, map_type=0, map_first=0, map_len=0, map_bits=0,
               ident=b"", w=W, h=H):
    return struct.pack("<BBBHHBHHHHBB", len(ident), map_type, image_type, map_first, map_len,
                       map_bits, 0, 0, w, h, bits, descriptor) + ident


def tga_rle(pixels):
    """Packets of up to 128 pixels, runs where pixels repeat; ignores row ends on purpose."""
    out = bytearray()
    i = 0
    while i < len(pixels):
        j = i
        while j + 1 < len(pixels) and pixels[j + 1] == pixels[i] and j - i < 127:
            j += 1
        if j > i:
            out.append(0x80 | (j - i))
            out += pixels[i]
            i = j + 1
            continue
        j = i
        while j + 1 < len(pixels) and pixels[j + 1] != pixels[j] and j - i < 127:
            j += 1
        out.append(j - i)
        for p in pixels[i:j + 1]:
            out += p
        i = j + 1
    return bytes(out)


def make_tga():
    tc = truecolor()
    bottom_up = list(reversed(tc))
    bgr = lambda c: bytes((c[2], c[1], c[0]))
    write("tga", "rgb24.tga", tga_header(2, 24) + b"".join(bgr(c) for c in flat(bottom_up)),
          flat(tc))
    write("tga", "rgb24_top_id.tga",
          tga_header(2, 24, descriptor=0x20, ident=b"made for tests") +
          b"".join(bgr(c) for c in flat(tc)), flat(tc))
    mirrored = [list(reversed(row)) for row in tc]
    write("tga", "rgb24_right_to_left.tga", tga_header(2, 24, descriptor=0x30) +
          b"".join(bgr(c) for c in flat(mirrored)), flat(tc))
    argb = [[(r, g, b, (x * 20 + y * 40) % 256) for x, (r, g, b, _) in enumerate(row)]
            for y, row in enumerate(tc)]
    write("tga", "rgba32.tga", tga_header(2, 32, descriptor=0x28) +
          b"".join(bytes((c[2], c[1], c[0], c[3])) for c in flat(argb)), flat(argb))

    def fives(x, y):
        return ((x * 3 + y) % 32, (x * 7 + 2 * y) % 32, (31 - x - y) % 32, (x + y) % 2)
    grid = [[fives(x, y) for x in range(W)] for y in range(H)]
    enc16 = lambda v: struct.pack("<H", (v[3] << 15) | (v[0] << 10) | (v[1] << 5) | v[2])
    for bits, desc in ((15, 0x20), (16, 0x21)):
        exp = [(scale(r, 31), scale(g, 31), scale(b, 31), (255 if a else 0) if bits == 16 else 255)
               for r, g, b, a in flat(grid)]
        write("tga", f"rgb{bits}.tga",
              tga_header(2, bits, descriptor=desc) + b"".join(enc16(v) for v in flat(grid)), exp)

    pal, idx = palette(16), indices(16)
    cmap24 = b"".join(bgr(c) for c in pal)
    write("tga", "mapped8.tga", tga_header(1, 8, 0x20, 1, 0, 16, 24) + cmap24 +
          bytes(flat(idx)), [pal[i] for i in flat(idx)])
    # A map that starts at index 10 with 32-bit entries (alpha used), stored bottom-up.
    pal_a = [(r, g, b, 40 * i % 256) for i, (r, g, b, _) in enumerate(pal)]
    cmap32 = b"".join(bytes((c[2], c[1], c[0], c[3])) for c in pal_a)
    write("tga", "mapped8_first10.tga", tga_header(1, 8, 0x08, 1, 10, 16, 32) + cmap32 +
          bytes(i + 10 for i in flat(list(reversed(idx)))), [pal_a[i] for i in flat(idx)])
    grey = [[(x * 19 + y * 40) % 256 for x in range(W)] for y in range(H)]
    write("tga", "grey8.tga", tga_header(3, 8, 0x20) + bytes(flat(grey)),
          [(v, v, v, 255) for v in flat(grey)])
    write("tga", "grey16_alpha.tga", tga_header(3, 16, 0x28) +
          b"".join(bytes((v, 255 - v)) for v in flat(grey)), [(v, v, v, 255 - v) for v in flat(grey)])

    # RLE, with runs crossing the row ends.
    runs = [[tc[y][min(x // 4 * 4 + y, W - 1)] for x in range(W)] for y in range(H)]
    runs[2] = [runs[2][0]] * W
    runs[3] = [runs[2][0]] * W
    write("tga", "rle24.tga", tga_header(10, 24, 0x20) +
          tga_rle([bgr(c) for c in flat(runs)]), flat(runs))
    idx_runs = [[(x // 3 + y) % 16 for x in range(W)] for y in range(H)]
    write("tga", "rle_mapped8.tga", tga_header(9, 8, 0x00, 1, 0, 16, 24) + cmap24 +
          tga_rle([bytes((i,)) for i in flat(list(reversed(idx_runs)))]),
          [pal[i] for i in flat(idx_runs)])
    grey_runs = [[(x // 5) * 60 + y for x in range(W)] for y in range(H)]
    write("tga", "rle_grey8.tga", tga_header(11, 8, 0x20) +
          tga_rle([bytes((v,)) for v in flat(grey_runs)]), [(v, v, v, 255) for v in flat(grey_runs)])

    good = tga_header(2, 24) + b"".join(bgr(c) for c in flat(bottom_up))
    write("tga", "truncated_header.tga", good[:10], bad=True)
    write("tga", "truncated_pixels.tga", good[:-5], bad=True)
    write("tga", "no_image.tga", tga_header(0, 24) + b"\0" * 300, bad=True)
    write("tga", "type4.tga", tga_header(4, 24) + b"\0" * 300, bad=True)
    write("tga", "zero_width.tga", tga_header(2, 24, w=0) + b"\0" * 300, bad=True)
    write("tga", "huge_rows.tga", tga_header(2, 24, w=65535, h=65535) + b"\0" * 300, bad=True)
    write("tga", "huge_rle.tga", tga_header(10, 24, w=65535, h=65535) + b"\xff\0\0\0" * 4,
          bad=True)
    write("tga", "bad_depth.tga", tga_header(2, 8) + b"\0" * 300, bad=True)
    write("tga", "cut_map.tga", tga_header(1, 8, 0x20, 1, 0, 256, 24) + cmap24, bad=True)
    write("tga", "mapped_without_map.tga", tga_header(1, 8) + b"\0" * 300, bad=True)
    rle = tga_header(10, 24, 0x20) + tga_rle([bgr(c) for c in flat(runs)])
    write("tga", "rle_truncated.tga", rle[:-4], bad=True)


# ---------------------------------------------------------------------------------------------
# PCX

def pcx_header(bits, planes, bytes_per_line, version=5, encoding=1, ega=None, palette_type=1,
               w=W, h=H, xmin=0):
    ega_bytes = b"".join(bytes(c[:3]) for c in (ega or [])).ljust(48, b"\0")
    hdr = struct.pack("<BBBBHHHHHH", 0x0A, version, encoding, bits, xmin, 0, xmin + w - 1, h - 1,
                      72, 72)
    hdr += ega_bytes + b"\0" + bytes((planes,)) + struct.pack("<HH", bytes_per_line, palette_type)
    return hdr.ljust(128, b"\0")


def pcx_rle(data):
    out = bytearray()
    i = 0
    while i < len(data):
        j = i
        while j + 1 < len(data) and data[j + 1] == data[i] and j - i < 62:
            j += 1
        n = j - i + 1
        if n > 1 or data[i] >= 0xC0:
            out += bytes((0xC0 | n, data[i]))
        else:
            out.append(data[i])
        i = j + 1
    return bytes(out)


def pcx_lines(rows, encode_line, per_line=True):
    lines = [encode_line(r) for r in rows]
    if per_line:
        return b"".join(pcx_rle(l) for l in lines)
    return pcx_rle(b"".join(lines))


def planes_of(row, nplanes, bpl):
    """1-bit planes of an index row, plane 0 holding the lowest bit."""
    return b"".join(pad(pack_bits([(i >> p) & 1 for i in row], 1), bpl)[:bpl]
                    for p in range(nplanes))


def make_pcx():
    bpl1 = 2
    # Monochrome with an empty header palette: black on white.
    idx = indices(2)
    write("pcx", "mono.pcx", pcx_header(1, 1, bpl1) +
          pcx_lines(idx, lambda r: pad(pack_bits(r, 1), bpl1)),
          [((255, 255, 255, 255) if i else (0, 0, 0, 255)) for i in flat(idx)])
    for nplanes in (2, 3, 4):
        n = 1 << nplanes
        pal, idx = palette(n), indices(n)
        write("pcx", f"planes{nplanes}.pcx", pcx_header(1, nplanes, bpl1, ega=pal) +
              pcx_lines(idx, lambda r: planes_of(r, nplanes, bpl1)), [pal[i] for i in flat(idx)])
    for bits in (2, 4):
        n = 1 << bits
        pal, idx = palette(n), indices(n)
        bpl = (W * bits + 15) // 16 * 2
        write("pcx", f"packed{bits}.pcx", pcx_header(bits, 1, bpl, ega=pal) +
              pcx_lines(idx, lambda r: pad(pack_bits(r, bits), bpl)), [pal[i] for i in flat(idx)])
    pal, idx = palette(256), indices(256)
    vga_pal = b"\x0c" + b"".join(bytes(c[:3]) for c in pal)
    write("pcx", "vga256.pcx", pcx_header(8, 1, 14) + pcx_lines(idx, lambda r: pad(bytes(r), 14)) +
          vga_pal, [pal[i] for i in flat(idx)])
    grey = [[(x // 3) * 50 + y for x in range(W)] for y in range(H)]
    write("pcx", "grey8.pcx", pcx_header(8, 1, 14, palette_type=2) +
          pcx_lines(grey, lambda r: pad(bytes(r), 14)), [(v, v, v, 255) for v in flat(grey)])
    tc = truecolor()
    rgb_line = lambda r: b"".join(pad(bytes(c[k] for c in r), 14) for k in range(3))
    write("pcx", "rgb24.pcx", pcx_header(8, 3, 14) + pcx_lines(tc, rgb_line), flat(tc))
    flat_rows = [[tc[y][x // 5 * 5] for x in range(W)] for y in range(H)]
    write("pcx", "rgb24_runs_cross_lines.pcx", pcx_header(8, 3, 14) +
          pcx_lines(flat_rows, rgb_line, per_line=False), flat(flat_rows))
    write("pcx", "rgb24_stored.pcx", pcx_header(8, 3, 14, encoding=0) +
          b"".join(rgb_line(r) for r in tc), flat(tc))
    argb = [[(r, g, b, (x * 20 + y * 40) % 256) for x, (r, g, b, _) in enumerate(row)]
            for y, row in enumerate(tc)]
    write("pcx", "rgba32.pcx", pcx_header(8, 4, 14) + pcx_lines(
        argb, lambda r: b"".join(pad(bytes(c[k] for c in r), 14) for k in range(4))), flat(argb))

    good = pcx_header(8, 1, 14) + pcx_lines(idx, lambda r: pad(bytes(r), 14)) + vga_pal
    write("pcx", "truncated_header.pcx", good[:60], bad=True)
    write("pcx", "cut_palette.pcx", good[:-100], bad=True)
    write("pcx", "wrong_manufacturer.pcx", b"\x0b" + good[1:], bad=True)
    write("pcx", "huge.pcx", pcx_header(8, 3, 65535, w=65536, h=65536) + b"\xc1\0" * 50, bad=True)
    write("pcx", "short_line.pcx", pcx_header(8, 1, 4) + b"\0" * 200, bad=True)
    write("pcx", "bad_planes.pcx", pcx_header(8, 2, 14) + b"\0" * 400, bad=True)
    write("pcx", "empty_window.pcx", pcx_header(8, 1, 14, w=0, xmin=5) + b"\0" * 400, bad=True)
    rle = pcx_header(8, 3, 14) + pcx_lines(tc, rgb_line)
    write("pcx", "rle_truncated.pcx", rle[:-30], bad=True)
    write("pcx", "stored_truncated.pcx", (pcx_header(8, 3, 14, encoding=0) +
                                          b"".join(rgb_line(r) for r in tc))[:-1], bad=True)


# ---------------------------------------------------------------------------------------------
# WBMP

def multibyte(v):
    groups = [v & 0x7F]
    v >>= 7
    while v:
        groups.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(groups))


def wbmp(w, h, rows):
    return b"\0\0" + multibyte(w) + multibyte(h) + b"".join(pack_bits(r, 1) for r in rows)


def make_wbmp():
    idx = indices(2)
    white_black = lambda i: (255, 255, 255, 255) if i else (0, 0, 0, 255)
    write("wbmp", "basic.wbmp", wbmp(W, H, idx), [white_black(i) for i in flat(idx)])
    wide = [[1 if (x // 7 + y) % 2 else 0 for x in range(200)] for y in range(3)]
    write("wbmp", "multibyte_width.wbmp", wbmp(200, 3, wide), [white_black(i) for i in flat(wide)],
          size=(200, 3))
    good = wbmp(W, H, idx)
    write("wbmp", "truncated.wbmp", good[:-1], bad=True)
    write("wbmp", "type1.wbmp", b"\1" + good[1:], bad=True)
    write("wbmp", "extension_header.wbmp", b"\0\x80" + good[2:], bad=True)
    write("wbmp", "zero_width.wbmp", b"\0\0\0\5" + b"\0" * 10, bad=True)
    write("wbmp", "overlong_number.wbmp", b"\0\0" + b"\x81" * 6 + b"\1\5" + b"\0" * 10, bad=True)
    write("wbmp", "huge.wbmp", b"\0\0" + multibyte(1 << 20) + multibyte(1 << 20) + b"\0" * 16,
          bad=True)
    write("wbmp", "header_only.wbmp", b"\0\0\x0d", bad=True)


# ---------------------------------------------------------------------------------------------
# PNM

def make_pnm():
    idx = indices(2)
    black_white = lambda i: (0, 0, 0, 255) if i else (255, 255, 255, 255)
    p1 = "P1\n# a comment\n13 5\n" + "\n".join(
        "".join(str(i) for i in row[:6]) + " " + " ".join(str(i) for i in row[6:]) for row in idx)
    write("pnm", "p1.pbm", p1.encode() + b"\n", [black_white(i) for i in flat(idx)])
    write("pnm", "p4.pbm", b"P4 13 5\n" + b"".join(pack_bits(r, 1) for r in idx),
          [black_white(i) for i in flat(idx)])
    grey = [[(x * 7 + y * 13) % 101 for x in range(W)] for y in range(H)]
    p2 = "P2\n13 5 # size\n100\n" + "\n".join(" ".join(str(v) for v in row) for row in grey)
    write("pnm", "p2_maxval100.pgm", p2.encode() + b"\n",
          [(scale(v, 100),) * 3 + (255,) for v in flat(grey)])
    grey8 = [[(x * 19 + y * 40) % 256 for x in range(W)] for y in range(H)]
    write("pnm", "p5.pgm", b"P5\n13 5\n255\n" + bytes(flat(grey8)),
          [(v, v, v, 255) for v in flat(grey8)])
    grey16 = [[(x * 4099 + y * 9001) % 65536 for x in range(W)] for y in range(H)]
    write("pnm", "p5_16bit.pgm", b"P5 13 5 65535\n" + b"".join(struct.pack(">H", v) for v in flat(grey16)),
          [(scale(v, 65535),) * 3 + (255,) for v in flat(grey16)])
    tc = truecolor()
    p3 = "P3\n13 5\n255\n" + "\n".join(" ".join(f"{r} {g} {b}" for r, g, b, _ in row) for row in tc)
    write("pnm", "p3.ppm", p3.encode() + b"\n", flat(tc))
    write("pnm", "p6_comments.ppm", b"P6\n# first\n13\n# second\n5 255\n" +
          b"".join(bytes(c[:3]) for c in flat(tc)), flat(tc))
    tc1000 = [[((x * 77 + y) % 1001, (x * 3 + y * 200) % 1001, (1000 - x * 50) % 1001)
               for x in range(W)] for y in range(H)]
    write("pnm", "p6_maxval1000.pnm", b"P6 13 5 1000\n" + b"".join(
        struct.pack(">HHH", *c) for c in flat(tc1000)),
          [(scale(r, 1000), scale(g, 1000), scale(b, 1000), 255) for r, g, b in flat(tc1000)])

    good = b"P6\n13 5\n255\n" + b"".join(bytes(c[:3]) for c in flat(tc))
    write("pnm", "truncated.ppm", good[:-1], bad=True)
    write("pnm", "pam.ppm", b"P7\nWIDTH 13\n" + good, bad=True)
    write("pnm", "maxval0.pgm", b"P5 13 5 0\n" + b"\0" * 65, bad=True)
    write("pnm", "maxval70000.pgm", b"P5 13 5 70000\n" + b"\0" * 130, bad=True)
    write("pnm", "no_separator.pgm", b"P5 13 5 255" + b"\0" * 65, bad=True)
    write("pnm", "zero_width.pgm", b"P5 0 5 255\n" + b"\0" * 65, bad=True)
    write("pnm", "huge.ppm", b"P6 1048576 1048576 255\n" + b"\0" * 100, bad=True)
    write("pnm", "too_wide.ppm", b"P6 99999999999 5 255\n" + b"\0" * 100, bad=True)
    write("pnm", "garbage_sample.pgm", b"P2 2 1 255\n12 x4\n", bad=True)
    write("pnm", "bad_bit.pbm", b"P1 2 1\n1 2\n", bad=True)
    write("pnm", "plain_truncated.ppm", p3.encode()[:-20], bad=True)
    write("pnm", "header_only.pgm", b"P2 13 5\n", bad=True)


# ---------------------------------------------------------------------------------------------
# PGX

def make_pgx():
    u8 = [[(x * 19 + y * 40) % 256 for x in range(W)] for y in range(H)]
    write("pgx", "unsigned8.pgx", b"PG ML + 8 13 5\n" + bytes(flat(u8)),
          [(v, v, v, 255) for v in flat(u8)])
    s8 = [[(x * 19 + y * 40) % 256 - 128 for x in range(W)] for y in range(H)]
    write("pgx", "signed8.pgx", b"PG ML -8 13 5\n" + bytes(v & 0xFF for v in flat(s8)),
          [(v + 128,) * 3 + (255,) for v in flat(s8)])
    u12 = [[(x * 311 + y * 777) % 4096 for x in range(W)] for y in range(H)]
    write("pgx", "unsigned12_ml.pgx", b"PG ML +12 13 5\n" +
          b"".join(struct.pack(">H", v) for v in flat(u12)),
          [(scale(v, 4095),) * 3 + (255,) for v in flat(u12)])
    s16 = [[(x * 4099 + y * 9001) % 65536 - 32768 for x in range(W)] for y in range(H)]
    write("pgx", "signed16_lm.pgx", b"PG LM - 16 13 5\n" +
          b"".join(struct.pack("<h", v) for v in flat(s16)),
          [(scale(v + 32768, 65535),) * 3 + (255,) for v in flat(s16)])
    bits = indices(2)
    write("pgx", "depth1_no_sign.pgx", b"PG LM 1 13 5\n" + bytes(flat(bits)),
          [((255,) * 3 if v else (0,) * 3) + (255,) for v in flat(bits)])

    good = b"PG ML + 8 13 5\n" + bytes(flat(u8))
    write("pgx", "truncated.pgx", good[:-1], bad=True)
    write("pgx", "wrong_order.pgx", b"PG MM + 8 13 5\n" + bytes(flat(u8)), bad=True)
    write("pgx", "depth0.pgx", b"PG ML + 0 13 5\n" + bytes(flat(u8)), bad=True)
    write("pgx", "depth17.pgx", b"PG ML + 17 13 5\n" + bytes(flat(u8)) * 4, bad=True)
    write("pgx", "huge.pgx", b"PG ML + 8 1048576 1048576\n" + bytes(100), bad=True)
    write("pgx", "zero_height.pgx", b"PG ML + 8 13 0\n" + bytes(100), bad=True)
    write("pgx", "no_line_end.pgx", b"PG ML + 8 13 5", bad=True)
    write("pgx", "missing_height.pgx", b"PG ML + 8 13\n" + bytes(100), bad=True)


# ---------------------------------------------------------------------------------------------
# Sun raster

def ras(w, h, depth, kind, map_type, cmap, data):
    return struct.pack(">8I", 0x59A66A95, w, h, depth, len(data), kind, map_type, len(cmap)) + \
        cmap + data


def ras_rle(data):
    out = bytearray()
    i = 0
    while i < len(data):
        j = i
        while j + 1 < len(data) and data[j + 1] == data[i] and j - i < 255:
            j += 1
        n = j - i + 1
        if n > 2 or data[i] == 0x80:
            out += bytes((0x80, n - 1, data[i])) if n > 1 else b"\x80\x00"
        else:
            out += bytes(data[i:j + 1])
        i = j + 1
    return bytes(out)


def make_ras():
    idx = indices(2)
    write("ras", "mono.ras", ras(W, H, 1, 1, 0, b"", b"".join(pad(pack_bits(r, 1), 2) for r in idx)),
          [((0, 0, 0, 255) if i else (255, 255, 255, 255)) for i in flat(idx)])
    pal, idx = palette(256), indices(256)
    cmap = bytes(c[0] for c in pal) + bytes(c[1] for c in pal) + bytes(c[2] for c in pal)
    rows8 = b"".join(pad(bytes(r), 2) for r in idx)
    write("ras", "mapped8.ras", ras(W, H, 8, 1, 1, cmap, rows8), [pal[i] for i in flat(idx)])
    grey = [[(x * 19 + y * 40) % 256 for x in range(W)] for y in range(H)]
    write("ras", "grey8_old.ras", ras(W, H, 8, 0, 0, b"", b"".join(pad(bytes(r), 2) for r in grey)),
          [(v, v, v, 255) for v in flat(grey)])
    tc = truecolor()
    write("ras", "bgr24.ras", ras(W, H, 24, 1, 0, b"", b"".join(
        pad(b"".join(bytes((b, g, r_)) for r_, g, b, _ in row), 2) for row in tc)), flat(tc))
    write("ras", "rgb24.ras", ras(W, H, 24, 3, 0, b"", b"".join(
        pad(b"".join(bytes((r_, g, b)) for r_, g, b, _ in row), 2) for row in tc)), flat(tc))
    write("ras", "xbgr32.ras", ras(W, H, 32, 1, 0, b"", b"".join(
        b"".join(bytes((0, b, g, r_)) for r_, g, b, _ in row) for row in tc)), flat(tc))
    # RLE across rows, with literal 0x80 bytes and long runs.
    runs = [[(0x80 if x % 6 == 5 else (x // 4) * 40 + y * 2) for x in range(W)] for y in range(H)]
    runs[3] = [7] * W
    runs[4] = [7] * W
    data = ras_rle(b"".join(pad(bytes(r), 2) for r in runs))
    write("ras", "rle8.ras", ras(W, H, 8, 2, 1, cmap, data), [pal[i] for i in flat(runs)])
    runs24 = [[tc[y][x // 5 * 5] for x in range(W)] for y in range(H)]
    write("ras", "rle24.ras", ras(W, H, 24, 2, 0, b"", ras_rle(b"".join(
        pad(b"".join(bytes((b, g, r_)) for r_, g, b, _ in row), 2) for row in runs24))),
          flat(runs24))

    good = ras(W, H, 8, 1, 1, cmap, rows8)
    write("ras", "truncated_header.ras", good[:20], bad=True)
    write("ras", "truncated_pixels.ras", good[:-1], bad=True)
    write("ras", "wrong_magic.ras", b"\x59\xa6\x6a\x96" + good[4:], bad=True)
    write("ras", "depth16.ras", ras(W, H, 16, 1, 0, b"", bytes(200)), bad=True)
    write("ras", "type_tiff.ras", ras(W, H, 8, 4, 0, b"", bytes(200)), bad=True)
    write("ras", "map_not_rgb.ras", ras(W, H, 8, 1, 1, cmap[:100], rows8), bad=True)
    write("ras", "cut_map.ras", good[:32 + 500], bad=True)
    write("ras", "huge.ras", ras(1 << 20, 1 << 20, 8, 1, 0, b"", bytes(100)), bad=True)
    write("ras", "huge_rle.ras", ras(65536, 65536, 8, 2, 0, b"", b"\x80\xff\x00" * 10), bad=True)
    write("ras", "zero_width.ras", ras(0, H, 8, 1, 0, b"", bytes(100)), bad=True)
    write("ras", "rle_truncated.ras", ras(W, H, 8, 2, 1, cmap, data[:-3]), bad=True)
    write("ras", "rle_escape_cut.ras", ras(W, H, 8, 2, 0, b"", b"\x01\x02\x80"), bad=True)


def main():
    make_bmp()
    make_ico()
    make_tga()
    make_pcx()
    make_wbmp()
    make_pnm()
    make_pgx()
    make_ras()
    with open(os.path.join(ROOT, "small_fixtures.txt"), "w") as f:
        f.write("# Written by make_small_fixtures.py: good pictures of the small-format readers.\n")
        for line in MANIFEST:
            f.write(line + "\n")


if __name__ == "__main__":
    main()
