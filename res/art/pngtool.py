#!/usr/bin/env python3
"""Rewrites a PNG drawn by the SVG renderer in the exact pixel format a resource needs.

usage: pngtool.py IN.png OUT.png rgba|rgb WIDTH HEIGHT
Pixels are composited over white, so every pixel of the result is opaque.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
    pos, chunks = 8, []
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        chunks.append((kind, data[pos + 8:pos + 8 + length]))
        pos += 12 + length
    header = dict(chunks)[b'IHDR']
    width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', header)
    assert depth == 8 and colour in (0, 2, 4, 6) and interlace == 0, 'unexpected PNG layout'
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(b''.join(body for kind, body in chunks if kind == b'IDAT'))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


def write_png(path, width, height, channels, rows):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    colour = 6 if channels == 4 else 2
    raw = b''.join(b'\x00' + bytes(row) for row in rows)
    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, colour, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9))
    png += chunk(b'IEND', b'')
    open(path, 'wb').write(png)


def main():
    src, dst, mode, want_w, want_h = sys.argv[1:6]
    width, height, channels, rows = read_png(src)
    assert (width, height) == (int(want_w), int(want_h)), f'{src}: {width} x {height}'
    out_channels = 4 if mode == 'rgba' else 3
    result = []
    for row in rows:
        line = bytearray()
        for x in range(width):
            px = row[x * channels:(x + 1) * channels]
            alpha = px[3] if channels == 4 else 255
            rgb = [(v * alpha + 255 * (255 - alpha) + 127) // 255 for v in px[:3]]
            line += bytes(rgb) + (b'\xff' if out_channels == 4 else b'')
        result.append(line)
    write_png(dst, width, height, out_channels, result)


if __name__ == '__main__':
    main()
