#!/usr/bin/env python3
"""Writes tiny DNG files (TIFF-based camera raw) that LibRaw opens (standard library only)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL = 1, 2, 3, 4, 5, 7, 10
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1, SRATIONAL: 8}

# A 24 x 16 baseline JPEG, red (#d03030); made once with ImageMagick.
JPEG_24X16 = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffdb0043000201010101010201010102020202020403020202020504040304060506060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0affdb004301020202020202050303050a0706070a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0affc00011080010001803011100021101031101ffc4001500010100000000000000000000000000000008ffc40014100100000000000000000000000000000000ffc400160101010100000000000000000000000000000709ffc40014110100000000000000000000000000000000ffda000c03010002110311003f009fd136a000000000ffd9")


def pack_values(kind, values):
    if kind in (ASCII, UNDEFINED, BYTE):
        return bytes(values)
    if kind == SHORT:
        return struct.pack("<%dH" % len(values), *values)
    if kind == LONG:
        return struct.pack("<%dI" % len(values), *values)
    if kind == RATIONAL:
        return b"".join(struct.pack("<II", n, d) for n, d in values)
    if kind == SRATIONAL:
        return b"".join(struct.pack("<ii", n, d) for n, d in values)
    raise ValueError(kind)


class Tiff:
    """Little-endian TIFF built back to front: blobs first, IFDs after them."""

    def __init__(self):
        self.data = bytearray(b"II*\0\0\0\0\0")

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
            kind, values = entries[tag]
            raw = pack_values(kind, values)
            count = len(raw) // SIZES[kind]
            if len(raw) <= 4:
                field = raw.ljust(4, b"\0")
            else:
                field = struct.pack("<I", self.blob(raw))
            packed.append(struct.pack("<HHI", tag, kind, count) + field)
        offset = self.blob(struct.pack("<H", len(packed)) + b"".join(packed) + struct.pack("<I", next_ifd))
        return offset

    def finish(self, first_ifd):
        self.data[4:8] = struct.pack("<I", first_ifd)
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


def mosaic_dng(width, height, cfa=(2, 2, [0, 1, 1, 2]), orientation=None, blacks=None):
    """A mosaic with margins, black level, white balance and a colour matrix like a camera's:
    four bands (red, green, blue, grey) in the camera's colours, with a little noise. `blacks`:
    a 2 x 2 pattern of black levels (one per cell of the repeat) instead of one level."""
    black, white = 512, 16383
    neutral = (0.5, 1.0, 0.7)  # as-shot white balance: red and blue weaker, as on most sensors
    bands = ((0.30, 0.15, 0.06), (0.08, 0.35, 0.10), (0.05, 0.12, 0.30), (0.2, 0.2, 0.2))
    top, left = 2, 4
    raw_width, raw_height = width + left + 2, height + top + 2
    rows_dim, cols_dim, pattern = cfa
    seed = 12345
    out = bytearray()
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
            row.append(max(0, min(white, int(here + level * neutral[c] * (white - here)) + noise)))
        out += struct.pack("<%dH" % raw_width, *row)
    tiff = Tiff()
    strip = tiff.blob(bytes(out))
    entries = {
        254: (LONG, [0]), 256: (LONG, [raw_width]), 257: (LONG, [raw_height]),
        258: (SHORT, [16]), 259: (SHORT, [1]), 262: (SHORT, [32803]),
        273: (LONG, [strip]), 277: (SHORT, [1]), 278: (LONG, [raw_height]),
        279: (LONG, [len(out)]), 284: (SHORT, [1]),
        33421: (SHORT, [rows_dim, cols_dim]), 33422: (BYTE, pattern),
        50713: (SHORT, [2, 2] if blacks else [1, 1]), 50714: (LONG, blacks or [black]), 50717: (LONG, [white]),
        50829: (LONG, [top, left, top + height, left + width]),
    }
    entries.update(camera_entries(orientation))
    entries[50721] = (SRATIONAL, [(9000, 10000), (-3000, 10000), (-500, 10000),
                                  (-4500, 10000), (12500, 10000), (2000, 10000),
                                  (-800, 10000), (2000, 10000), (6500, 10000)])
    entries[50778] = (SHORT, [21])  # D65
    entries[50728] = (RATIONAL, [(int(n * 1000), 1000) for n in neutral])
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
    write("bitmap_preview.dng", dng_with_preview(64, 48, bitmap_preview(16, 12)))
    write("jpeg_preview.dng", dng_with_preview(72, 48, jpeg_preview()))
    write("mosaic.dng", mosaic_dng(96, 64))
    write("mosaic_turned.dng", mosaic_dng(96, 64, orientation=8))
    write("xtrans.dng", mosaic_dng(96, 66, XTRANS))
    write("mosaic_black_pattern.dng", mosaic_dng(96, 64, blacks=[400, 900, 650, 1200]))
