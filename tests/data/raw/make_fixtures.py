#!/usr/bin/env python3
"""Writes tiny DNG files (TIFF-based camera raw) that LibRaw opens (standard library only)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL = 1, 2, 3, 4, 5, 7, 10
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1, SRATIONAL: 8}

# A 24 x 16 baseline JPEG, red (#d03030); made once with ImageMagick.
JPEG_24X16 = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffdb0043000201010101010201010102020202020403020202020504040304060506060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0affdb004301020202020202050303050a0706070a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0affc00011080010001803011100021101031101ffc4001500010100000000000000000000000000000008ffc40014100100000000000000000000000000000000ffc400160101010100000000000000000000000000000709ffc40014110100000000000000000000000000000000ffda000c03010002110311003f009fd136a000000000ffd9")


def pack_values(kind, values, order="<"):
    if kind in (ASCII, UNDEFINED, BYTE):
        return bytes(values)
    if kind == SHORT:
        return struct.pack(order + "%dH" % len(values), *values)
    if kind == LONG:
        return struct.pack(order + "%dI" % len(values), *values)
    if kind == RATIONAL:
        return b"".join(struct.pack(order + "II", n, d) for n, d in values)
    if kind == SRATIONAL:
        return b"".join(struct.pack(order + "ii", n, d) for n, d in values)
    raise ValueError(kind)


class Tiff:
    """TIFF built back to front: blobs first, IFDs after them. order: "<" little-endian, ">" big."""

    def __init__(self, order="<"):
        self.order = order
        self.data = bytearray(b"II*\0\0\0\0\0" if order == "<" else b"MM\0*\0\0\0\0")

    def blob(self, payload):
        if len(self.data) % 2:
            self.data += b"\0"
        offset = len(self.data)
        self.data += payload
        return offset

    def ifd(self, entries, next_ifd=0):
        """entries: {tag: (type, values)}; returns the IFD's offset."""
        packed = []
        for tag in sorted(entries):
            kind, values = entries[tag][:2]
            raw = pack_values(kind, values, self.order)
            count = entries[tag][2] if len(entries[tag]) > 2 else len(raw) // SIZES[kind]
            if len(raw) <= 4:
                field = raw.ljust(4, b"\0")
            else:
                field = struct.pack(self.order + "I", self.blob(raw))
            packed.append(struct.pack(self.order + "HHI", tag, kind, count) + field)
        offset = self.blob(struct.pack(self.order + "H", len(packed)) + b"".join(packed) +
                           struct.pack(self.order + "I", next_ifd))
        return offset

    def finish(self, first_ifd):
        self.data[4:8] = struct.pack(self.order + "I", first_ifd)
        return bytes(self.data)


def cfa_pixels(width, height):
    """RGGB mosaic, 16-bit: the left half bright, the right half dark."""
    row = struct.pack("<H", 50000) * (width // 2) + struct.pack("<H", 6000) * (width - width // 2)
    return row * height


def raw_entries(tiff, width, height, subfile=0, orientation=None):
    strip = tiff.blob(cfa_pixels(width, height))
    entries = {
        254: (LONG, [subfile]),
        256: (LONG, [width]),
        257: (LONG, [height]),
        258: (SHORT, [16]),
        259: (SHORT, [1]),
        262: (SHORT, [32803]),  # CFA
        273: (LONG, [strip]),
        277: (SHORT, [1]),
        278: (LONG, [height]),
        279: (LONG, [width * height * 2]),
        284: (SHORT, [1]),
        33421: (SHORT, [2, 2]),
        33422: (BYTE, [0, 1, 1, 2]),
        50714: (LONG, [0]),
        50717: (LONG, [65535]),
    }
    if orientation is not None:
        entries[274] = (SHORT, [orientation])
    return entries


def camera_entries(orientation=None):
    entries = {
        271: (ASCII, list(b"Quenmoor\0")),
        272: (ASCII, list(b"Test Camera\0")),
        50706: (BYTE, [1, 4, 0, 0]),
        50708: (ASCII, list(b"Quenmoor Test Camera\0")),
        50721: (SRATIONAL, [(1, 1), (0, 1), (0, 1), (0, 1), (1, 1), (0, 1), (0, 1), (0, 1), (1, 1)]),
        50728: (RATIONAL, [(1, 1), (1, 1), (1, 1)]),
    }
    if orientation is not None:
        entries[274] = (SHORT, [orientation])
    return entries


def plain_dng(width, height, orientation=None):
    tiff = Tiff()
    entries = raw_entries(tiff, width, height, 0, orientation)
    entries.update(camera_entries(orientation))
    return tiff.finish(tiff.ifd(entries))


def dng_with_preview(width, height, preview_entries):
    """IFD0 holds the preview, its SubIFD the raw picture (as cameras write them)."""
    tiff = Tiff()
    raw_ifd = tiff.ifd(raw_entries(tiff, width, height))
    entries = preview_entries(tiff)
    entries.update(camera_entries())
    entries[330] = (LONG, [raw_ifd])
    return tiff.finish(tiff.ifd(entries))


def bitmap_preview(width, height):
    def make(tiff):
        pixels = bytes([20, 40, 220] * (width * height))  # blue
        strip = tiff.blob(pixels)
        return {
            254: (LONG, [1]), 256: (LONG, [width]), 257: (LONG, [height]),
            258: (SHORT, [8, 8, 8]), 259: (SHORT, [1]), 262: (SHORT, [2]),
            273: (LONG, [strip]), 277: (SHORT, [3]), 278: (LONG, [height]),
            279: (LONG, [len(pixels)]), 284: (SHORT, [1]),
        }
    return make


def jpeg_preview(jpeg=JPEG_24X16, width=24, height=16):
    def make(tiff):
        strip = tiff.blob(jpeg)
        return {
            254: (LONG, [1]), 256: (LONG, [width]), 257: (LONG, [height]),
            258: (SHORT, [8, 8, 8]), 259: (SHORT, [7]), 262: (SHORT, [6]),
            273: (LONG, [strip]), 277: (SHORT, [3]), 278: (LONG, [height]),
            279: (LONG, [len(jpeg)]), 284: (SHORT, [1]),
        }
    return make


def mosaic_cells(width, height, cfa, blacks, hot, black, white, top, left):
    """Rows of cells: four bands (red, green, blue, grey) in the camera's colours, a little noise
    and, with `hot`, a few stuck cells at full scale."""
    neutral = NEUTRAL
    bands = ((0.30, 0.15, 0.06), (0.08, 0.35, 0.10), (0.05, 0.12, 0.30), (0.2, 0.2, 0.2))
    raw_width, raw_height = width + left + 2, height + top + 2
    rows_dim, cols_dim, pattern = cfa
    seed = 12345
    rows = []
    for y in range(raw_height):
        row = []
        for x in range(raw_width):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            noise = (seed >> 16) % 41 - 20
            vy, vx = y - top, x - left
            # DNG counts the black pattern from the active area's corner.
            here = blacks[(vy % 2) * 2 + vx % 2] if blacks else black
            if not (0 <= vy < height and 0 <= vx < width):
                row.append(here + noise)  # masked cells at the edges
                continue
            c = pattern[(vy % rows_dim) * cols_dim + vx % cols_dim]
            band = vx * 4 // width
            level = bands[band][c]
            value = max(0, min(white, int(here + level * neutral[c] * (white - here)) + noise))
            if hot and (x * 7 + y * 13) % 97 == 0:
                value = white
            row.append(value)
        rows.append(row)
    return rows


NEUTRAL = (0.5, 1.0, 0.7)  # as-shot white balance: red and blue weaker, as on most sensors


def mosaic_dng(width, height, cfa=(2, 2, [0, 1, 1, 2]), orientation=None, blacks=None, layout=None,
               hot=False, scale=1, quantise=1, jumps=False):
    """A mosaic with margins, black level, white balance and a colour matrix like a camera's.
    `blacks`: a 2 x 2 pattern of black levels (one per cell of the repeat) instead of one level.
    `layout`: how the raw image is stored (see store_raw); one 16-bit strip by default. `scale`
    multiplies every level; `quantise` clears the low bits of every cell (a power of two);
    `jumps` puts a cell half the 16-bit range away from the cell two to its left here and there
    (a difference lossless JPEG codes without extra bits)."""
    # Fewer bits a sample scale the levels down.
    bits = (layout or {}).get("bits", 16)
    shift = max(0, 14 - bits)
    black, white = (512 >> shift) * scale, (16383 >> shift) * scale
    top, left = 2, 4
    raw_width, raw_height = width + left + 2, height + top + 2
    rows_dim, cols_dim, pattern = cfa
    rows = mosaic_cells(width, height, cfa, blacks, hot, black, white, top, left)
    for y, row in enumerate(rows):
        for x in range(len(row)):
            if jumps and x >= 2 and (x * 5 + y * 3) % 37 == 0:
                row[x] = (row[x - 2] + 32768) % 65536
            row[x] -= row[x] % quantise
    layout = dict(layout or {})
    tiff = Tiff(layout.pop("order", "<"))
    entries = store_raw(tiff, rows, raw_width, raw_height, **layout)
    entries.update({
        254: (LONG, [0]), 256: (LONG, [raw_width]), 257: (LONG, [raw_height]),
        262: (SHORT, [32803]), 277: (SHORT, [1]), 284: (SHORT, [1]),
        33421: (SHORT, [rows_dim, cols_dim]), 33422: (BYTE, pattern),
        50713: (SHORT, [2, 2] if blacks else [1, 1]), 50714: (LONG, blacks or [black]), 50717: (LONG, [white]),
        50829: (LONG, [top, left, top + height, left + width]),
    })
    entries.update(camera_entries(orientation))
    entries[50721] = (SRATIONAL, [(9000, 10000), (-3000, 10000), (-500, 10000),
                                  (-4500, 10000), (12500, 10000), (2000, 10000),
                                  (-800, 10000), (2000, 10000), (6500, 10000)])
    entries[50778] = (SHORT, [21])  # D65
    entries[50728] = (RATIONAL, [(int(n * 1000), 1000) for n in NEUTRAL])
    return tiff.finish(tiff.ifd(entries))


def pack_row(row, bits, order):
    """One row of an uncompressed strip or tile: 8 or 16 bits a sample, or packed from the most
    significant bit down, the row ending on a byte."""
    if bits == 16:
        return struct.pack(order + "%dH" % len(row), *row)
    if bits == 8:
        return bytes(row)
    acc, have, out = 0, 0, bytearray()
    for v in row:
        acc = (acc << bits) | v
        have += bits
        while have >= 8:
            have -= 8
            out.append((acc >> have) & 0xFF)
    if have:
        out.append((acc << (8 - have)) & 0xFF)
    return bytes(out)


def store_raw(tiff, rows, width, height, bits=16, strip_rows=None, tile=None, ljpeg=None, damage=None,
              precision=14):
    """Writes the raw image's pixels; returns its IFD entries. Strips of `strip_rows` rows (one
    strip by default) or tiles of `tile` = (width, height), uncompressed with `bits` a sample or,
    with `ljpeg` (a list of tile encodings, used in turn), lossless JPEG of `precision` bits.
    `damage` breaks it."""
    tw, th = tile or (width, strip_rows or height)
    across, down = (width + tw - 1) // tw, (height + th - 1) // th
    offsets, counts = [], []
    for t in range(across * down):
        x0, y0 = t % across * tw, t // across * th
        cells = []
        for y in range(y0, y0 + th):
            if y >= height and not tile:
                break  # the last strip holds only the rows left
            cells.append([rows[y][x] if y < height and x < width else 0 for x in range(x0, x0 + tw)])
        if ljpeg:
            predictor, components, row_samples, restart = ljpeg[t % len(ljpeg)][:4]
            point_transform = ljpeg[t % len(ljpeg)][4] if len(ljpeg[t % len(ljpeg)]) > 4 else 0
            flat = [v for r in cells for v in r]
            jpeg_rows = [flat[i:i + row_samples] for i in range(0, len(flat), row_samples)]
            if damage == "small_frame" and t == 5:
                jpeg_rows = jpeg_rows[:len(jpeg_rows) // 2]
            data = lossless_jpeg(jpeg_rows, components, predictor, precision, restart, point_transform)
            if damage == "bad_huffman" and t == 5:
                body = data.index(b"\xff\xda") + 2 + 2 + 1 + 2 * components + 3
                data = data[:body] + b"\xff\x00" * 40 + data[body + 80:]
        else:
            data = b"".join(pack_row(r, bits, tiff.order) for r in cells)
        offsets.append(tiff.blob(data))
        counts.append(len(data))
    if damage == "truncated":
        counts[5] //= 2
    if damage == "offset_past_end":
        offsets[5] = 0x7FFFFFF0
    entries = {258: (SHORT, [bits]), 259: (SHORT, [7 if ljpeg else 1])}
    if tile:
        entries.update({322: (LONG, [tw]), 323: (LONG, [th]), 324: (LONG, offsets), 325: (LONG, counts)})
        if damage == "absurd_count":
            entries[324] = (LONG, offsets, 1 << 28)  # claims more offsets than the file holds
    else:
        entries.update({273: (LONG, offsets), 278: (LONG, [th]), 279: (LONG, counts)})
    return entries


# A fixed Huffman table for lossless JPEG: code lengths 3 to 12 for differences of 0 to 16 bits.
HUFF_COUNTS = [0, 0, 2, 3, 3, 2, 2, 1, 1, 1, 1, 1, 0, 0, 0, 0]
HUFF_VALUES = [5, 6, 4, 7, 3, 2, 8, 1, 0, 9, 10, 11, 12, 13, 14, 15, 16]


def huffman_codes():
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(HUFF_COUNTS[length - 1]):
            codes[HUFF_VALUES[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out, self.acc, self.have = bytearray(), 0, 0

    def put(self, value, length):
        self.acc = (self.acc << length) | (value & ((1 << length) - 1))
        self.have += length
        while self.have >= 8:
            self.have -= 8
            byte = (self.acc >> self.have) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)  # stuffed
        self.acc &= (1 << self.have) - 1

    def flush(self):
        if self.have:
            self.put((1 << (8 - self.have)) - 1, 8 - self.have)  # padded with ones


def lossless_jpeg(rows, components, predictor, precision, restart_rows=0, point_transform=0):
    """ITU T.81 process 14: rows of interleaved samples (width x components each). A point
    transform drops that many low bits of every sample."""
    width = len(rows[0]) // components
    rows = [[v >> point_transform for v in row] for row in rows]
    codes = huffman_codes()

    def segment(marker, payload):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload

    out = bytearray(b"\xff\xd8")
    out += segment(0xC4, bytes([0x00] + HUFF_COUNTS + HUFF_VALUES))
    out += segment(0xC3, struct.pack(">BHHB", precision, len(rows), width, components) +
                   b"".join(bytes([c + 1, 0x11, 0]) for c in range(components)))
    if restart_rows:
        out += segment(0xDD, struct.pack(">H", restart_rows * width))
    out += segment(0xDA, bytes([components]) + b"".join(bytes([c + 1, 0x00]) for c in range(components)) +
                   bytes([predictor, 0, point_transform]))
    bits = BitWriter()
    first = True
    for j, row in enumerate(rows):
        if restart_rows and j and j % restart_rows == 0:
            bits.flush()
            out += bits.out + bytes([0xFF, 0xD0 + (j // restart_rows - 1) % 8])
            bits = BitWriter()
            first = True
        above = rows[j - 1] if j else None
        for i, v in enumerate(row):
            n = components
            if i < n:
                pred = 1 << (precision - point_transform - 1) if first else above[i]
            elif first or predictor == 1:
                pred = row[i - n]
            else:
                a, b, c = row[i - n], above[i], above[i - n]
                pred = {2: b, 3: c, 4: a + b - c, 5: a + ((b - c) >> 1), 6: b + ((a - c) >> 1),
                        7: (a + b) >> 1}[predictor]
            diff = (v - pred) % 65536
            if diff >= 32768:
                diff -= 65536
            if diff == -32768:
                ssss = 16
            else:
                ssss = abs(diff).bit_length()
            code, length = codes[ssss]
            bits.put(code, length)
            if 0 < ssss < 16:
                bits.put(diff if diff > 0 else diff + (1 << ssss) - 1, ssss)
        first = False
    bits.flush()
    out += bits.out + b"\xff\xd9"
    return bytes(out)


# Tile encodings for lossless JPEG DNGs: (predictor, components, samples a JPEG row, restart
# interval in rows); with 32 x 32 tiles, every predictor, 1, 2 and 4 components, JPEG rows of
# two tile rows, and restarts.
LJPEG_TILES = [(1, 2, 32, 0), (2, 1, 32, 0), (3, 4, 32, 0), (4, 2, 32, 0), (5, 2, 64, 0),
               (6, 1, 32, 0), (7, 2, 32, 0), (1, 2, 32, 4)]


def lossless_plain_dng(width, height, tile=256):
    """Like plain_dng, in lossless JPEG tiles with sensor-like noise (for benchmarks): a few
    distinct tiles are encoded once and repeated, so that large files are made in seconds."""
    across, down = (width + tile - 1) // tile, (height + tile - 1) // tile
    seed = 987654321
    encoded = {}
    for bright in (True, False):
        for variant in range(3):
            cells = []
            for _ in range(tile * tile):
                seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
                cells.append((50000 if bright else 6000) + (seed >> 16) % 201 - 100)
            rows = [cells[i:i + tile] for i in range(0, len(cells), tile)]
            encoded[bright, variant] = lossless_jpeg(rows, 2, 1, 16)
    tiff = Tiff()
    offsets, counts = [], []
    for t in range(across * down):
        data = encoded[t % across < across // 2, t % 3]
        offsets.append(tiff.blob(data))
        counts.append(len(data))
    entries = {
        254: (LONG, [0]), 256: (LONG, [width]), 257: (LONG, [height]),
        258: (SHORT, [16]), 259: (SHORT, [7]), 262: (SHORT, [32803]), 277: (SHORT, [1]), 284: (SHORT, [1]),
        322: (LONG, [tile]), 323: (LONG, [tile]), 324: (LONG, offsets), 325: (LONG, counts),
        33421: (SHORT, [2, 2]), 33422: (BYTE, [0, 1, 1, 2]), 50714: (LONG, [0]), 50717: (LONG, [65535]),
    }
    entries.update(camera_entries())
    return tiff.finish(tiff.ifd(entries))


# Fujifilm's 6 x 6 mosaic.
XTRANS = (6, 6, [1, 1, 0, 1, 1, 2,
                 1, 1, 2, 1, 1, 0,
                 2, 0, 1, 0, 2, 1,
                 1, 1, 2, 1, 1, 0,
                 1, 1, 0, 1, 1, 2,
                 0, 2, 1, 2, 0, 1])


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


if __name__ == "__main__":
    write("cfa.dng", plain_dng(64, 48))
    write("rotated.dng", plain_dng(64, 48, orientation=6))
    write("transverse.dng", plain_dng(64, 48, orientation=7))  # turned and mirrored
    write("bitmap_preview.dng", dng_with_preview(64, 48, bitmap_preview(16, 12)))
    write("jpeg_preview.dng", dng_with_preview(72, 48, jpeg_preview()))
    write("mosaic.dng", mosaic_dng(96, 64))
    write("mosaic_turned.dng", mosaic_dng(96, 64, orientation=8))
    write("xtrans.dng", mosaic_dng(96, 66, XTRANS))
    write("mosaic_black_pattern.dng", mosaic_dng(96, 64, blacks=[400, 900, 650, 1200]))
    # The same mosaic stored as cameras and converters store it, for the streamed reader. Files
    # that Debian's LibRaw reads wrongly (tiles of uncompressed data, several lossless JPEG
    # strips, strips with gaps between them) have a twin it reads right: the same cells.
    write("layout_strips_be.dng", mosaic_dng(96, 64, layout={"order": ">", "strip_rows": 5}, hot=True))
    write("layout_tiles.dng", mosaic_dng(96, 64, layout={"tile": (32, 32)}, hot=True))
    write("layout_ljpeg.dng", mosaic_dng(96, 64, layout={"tile": (32, 32), "ljpeg": LJPEG_TILES}, hot=True))
    write("layout_ljpeg_turned.dng", mosaic_dng(96, 64, orientation=8, layout={"tile": (32, 32), "ljpeg": [(1, 2, 32, 0)]}))
    write("layout_ljpeg_strips.dng", mosaic_dng(96, 66, XTRANS, layout={"strip_rows": 16, "ljpeg": [(1, 2, 102, 0)]}))
    write("layout_packed12.dng", mosaic_dng(96, 64, orientation=6, layout={"bits": 12, "strip_rows": 8}, hot=True))
    # 7 rows of 153 bytes: the writer leaves a byte between strips.
    write("layout_packed12_gaps.dng", mosaic_dng(96, 64, orientation=6, layout={"bits": 12, "strip_rows": 7}, hot=True))
    write("layout_packed10.dng", mosaic_dng(98, 64, layout={"bits": 10, "strip_rows": 10}, hot=True))
    # 16-bit lossless JPEG with differences of half the range, with and without restarts.
    write("layout_ljpeg16.dng", mosaic_dng(96, 64, scale=4, jumps=True, layout={
        "tile": (32, 32), "precision": 16, "ljpeg": [(1, 2, 32, 0), (1, 2, 32, 8)]}))
    # A point transform of 2 bits, and its twin without.
    write("layout_ljpeg_pt.dng", mosaic_dng(96, 64, quantise=4, hot=True, layout={
        "tile": (32, 32), "ljpeg": [(1, 2, 32, 0, 2), (6, 2, 32, 0, 2)]}))
    write("layout_quantised.dng", mosaic_dng(96, 64, quantise=4, hot=True))
    # Wide enough for the fuzz target's 64-pixel preview to take the streamed reader (seeds).
    write("seed_ljpeg_136x24.dng", mosaic_dng(136, 24, layout={"tile": (32, 16), "ljpeg": LJPEG_TILES}, hot=True))
    write("seed_packed12_136x24.dng", mosaic_dng(136, 24, layout={"bits": 12, "tile": (48, 16)}, hot=True))
    # Damaged ones: each must fail with a reason, not show garbage or read past its data.
    for damage in ("truncated", "offset_past_end", "absurd_count", "bad_huffman", "small_frame"):
        write("broken_ljpeg_%s.dng" % damage,
              mosaic_dng(96, 64, layout={"tile": (32, 32), "ljpeg": LJPEG_TILES, "damage": damage}))
    write("broken_tiles_truncated.dng", mosaic_dng(96, 64, layout={"tile": (32, 32), "damage": "truncated"}))
