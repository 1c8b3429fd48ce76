#!/usr/bin/env python3
"""Writes the MNG and JNG fixtures from chunks (standard library only)."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
MNG_SIG = b"\x8aMNG\r\n\x1a\n"
JNG_SIG = b"\x8bJNG\r\n\x1a\n"

# A 16 x 8 baseline JPEG: green (#30a050) left half, red (#e02020) right half, no chroma
# sub-sampling (made once with ImageMagick, kept here so the script needs nothing else).
JPEG_16X8 = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffdb00430001010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101ffdb00430101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101010101ffc00011080008001003011100021101031101ffc4001500010100000000000000000000000000000708ffc40014100100000000000000000000000000000000ffc4001701000301000000000000000000000000000708090bffc40014110100000000000000000000000000000000ffda000c03010002110311003f00272ae8ee87c276910fffd9")


def chunk(kind, data=b""):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def mhdr(width, height, ticks=100):
    return chunk(b"MHDR", struct.pack(">7I", width, height, ticks, 0, 0, 0, 0))


def png_image(width, height, pixel, declared_width=None):
    """An embedded RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    declared = width if declared_width is None else declared_width
    return (chunk(b"IHDR", struct.pack(">IIBBBBB", declared, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND"))


def fram(delay_ticks):
    # framing mode 1, no name, change the delay for this and later frames
    return chunk(b"FRAM", b"\x01\x00\x02\x00\x00\x00" + struct.pack(">I", delay_ticks))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


def halves(x, y):
    if y == 5:
        return (255, 255, 255, 128)
    return (255, 0, 0, 255) if x < 4 else (0, 0, 255, 255)


green = lambda x, y: (0, 200, 0, 255)
red = lambda x, y: (200, 0, 0, 255)

write("single.mng", MNG_SIG + mhdr(8, 6) + png_image(8, 6, halves) + chunk(b"MEND"))
# Two frames half a second apart: the first (green) is the picture.
write("animated.mng", MNG_SIG + mhdr(6, 4) + fram(50) + png_image(6, 4, green)
      + png_image(6, 4, red) + chunk(b"MEND"))
# An image smaller than the canvas, placed at (2, 1); the rest stays transparent.
write("offset.mng", MNG_SIG + mhdr(10, 6)
      + chunk(b"DEFI", struct.pack(">HBBii", 1, 0, 0, 2, 1)) + png_image(3, 2, green) + chunk(b"MEND"))
# Frames without delay in a long loop, then the whole animation repeated for ever: must end.
write("loop.mng", MNG_SIG + mhdr(4, 4) + chunk(b"TERM", struct.pack(">BBII", 3, 0, 0, 0x7FFFFFFF)) + fram(0)
      + chunk(b"LOOP", struct.pack(">BI", 0, 0x7FFFFFFF)) + png_image(4, 4, green)
      + chunk(b"ENDL", b"\x00") + chunk(b"MEND"))
write("photo.jng", JNG_SIG
      + chunk(b"JHDR", struct.pack(">IIBBBBBBBB", 16, 8, 10, 8, 8, 0, 0, 0, 0, 0))
      + chunk(b"JDAT", JPEG_16X8) + chunk(b"IEND"))

# Malformed: each must fail cleanly.
write("bad_huge.mng", MNG_SIG + mhdr(60000, 60000) + png_image(2, 2, green) + chunk(b"MEND"))
write("bad_big_canvas.mng", MNG_SIG + mhdr(9000, 9000) + png_image(2, 2, green) + chunk(b"MEND"))
write("bad_zero.mng", MNG_SIG + mhdr(0, 0) + png_image(2, 2, green) + chunk(b"MEND"))
write("bad_huge_ihdr.mng", MNG_SIG + mhdr(8, 8)
      + chunk(b"IHDR", struct.pack(">IIBBBBB", 50000, 50000, 8, 6, 0, 0, 0))
      + chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND") + chunk(b"MEND"))
photo = (JNG_SIG + chunk(b"JHDR", struct.pack(">IIBBBBBBBB", 16, 8, 10, 8, 8, 0, 0, 0, 0, 0))
         + chunk(b"JDAT", JPEG_16X8) + chunk(b"IEND"))
write("bad_iend_crc.jng", photo[:-1] + bytes([photo[-1] ^ 2]))  # libmng leaks on this one
# An image whose row size overflows 32 bits (libmng then writes past a tiny buffer), and one
# magnified far beyond any sane size.
write("bad_wide_ihdr.mng", MNG_SIG + mhdr(8, 6)
      + png_image(8, 6, halves, declared_width=0x40000008)
      + chunk(b"MEND"))
write("bad_magnified.mng", MNG_SIG + mhdr(8, 6)
      + chunk(b"DEFI", struct.pack(">HBB", 1, 0, 1)) + png_image(8, 6, halves)
      + chunk(b"MAGN", struct.pack(">HHBHH", 1, 1, 1, 0xFFFF, 0xFFFF)) + chunk(b"MEND"))
write("bad_crc.mng", (MNG_SIG + mhdr(8, 6) + png_image(8, 6, halves) + chunk(b"MEND"))[:-5] + b"\0\0\0\0\0")
# Nested loops of 2^31 iterations that never draw: must end (and fail, as nothing is drawn).
write("bad_empty_loop.mng", MNG_SIG + mhdr(4, 4)
      + chunk(b"LOOP", struct.pack(">BI", 0, 0x7FFFFFFF)) + chunk(b"LOOP", struct.pack(">BI", 1, 0x7FFFFFFF))
      + chunk(b"ENDL", b"\x01") + chunk(b"ENDL", b"\x00") + chunk(b"MEND"))
