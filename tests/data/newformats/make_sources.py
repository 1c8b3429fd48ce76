#!/usr/bin/env python3
"""Writes the source pictures the new-format fixtures are encoded from (see make_fixtures.sh):
quadrants of red, green, blue and white, so that a turned or mirrored picture shows it, one with
an alpha gradient, and a large flat one for reduced decoding."""
import struct
import sys
import zlib

RED, GREEN, BLUE, WHITE = (220, 30, 30), (30, 200, 40), (30, 40, 220), (250, 250, 250)


def chunk(kind, payload):
    return (struct.pack(">I", len(payload)) + kind + payload +
            struct.pack(">I", zlib.crc32(kind + payload)))


def png(path, width, height, pixel, alpha=False, extra=b""):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
                chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def quadrants(width, height):
    def pixel(x, y):
        top, left = y < height // 2, x < width // 2
        return (RED if left else GREEN) if top else (BLUE if left else WHITE)
    return pixel


out = sys.argv[1] if len(sys.argv) > 1 else "."
png(out + "/quadrants.png", 64, 48, quadrants(64, 48))
png(out + "/black.png", 64, 48, lambda x, y: (0, 0, 0))
png(out + "/alpha.png", 64, 48, lambda x, y: quadrants(64, 48)(x, y) + (255 if x < 32 else 0,), alpha=True)
png(out + "/large.png", 2000, 1500, quadrants(2000, 1500))
# The quadrants stored with an EXIF orientation (cjxl takes it into the code stream's header).
for o in (5, 7):
    exif = (b"MM\x00\x2a" + struct.pack(">IH", 8, 1) + struct.pack(">HHIHH", 0x0112, 3, 1, o, 0) +
            struct.pack(">I", 0))
    png(out + "/orientation%d.png" % o, 64, 48, quadrants(64, 48), extra=chunk(b"eXIf", exif))
# A mid-grey of 128 under an ICC profile (the second argument), when one is given.
if len(sys.argv) > 2:
    profile = open(sys.argv[2], "rb").read()
    iccp = chunk(b"iCCP", b"profile\x00\x00" + zlib.compress(profile))
    png(out + "/grey_profile.png", 64, 48, lambda x, y: (128, 128, 128), extra=iccp)
