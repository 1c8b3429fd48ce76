#!/usr/bin/env python3
"""Writes tiny metafiles: a placeable WMF drawing one rectangle, the same without the placeable
header, and an EMF with only its header and end records (standard library only)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def record(function, *words):
    return struct.pack("<IH", 3 + len(words), function) + struct.pack("<%dh" % len(words), *words)


def wmf_body():
    records = (record(0x020B, 0, 0)            # SetWindowOrg
               + record(0x020C, 100, 200)      # SetWindowExt
               + record(0x041B, 80, 150, 20, 10)  # Rectangle
               + record(0x0000))               # EOF
    size_words = (18 + len(records)) // 2
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, size_words, 0, 7, 0)
    return header + records


def placeable(body):
    head = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, 0, 0, 200, 100, 1440, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", head[:20]):
        checksum ^= word
    return head + struct.pack("<H", checksum) + body


def emf():
    description = b""
    header_size = 88
    records_end = struct.pack("<IIIII", 14, 20, 0, 16, 20)  # EMR_EOF
    total = header_size + len(records_end)
    header = struct.pack("<II", 1, header_size)
    header += struct.pack("<iiii", 0, 0, 199, 99)         # bounds
    header += struct.pack("<iiii", 0, 0, 5291, 2645)      # frame, 0.01 mm
    header += b" EMF" + struct.pack("<IIIHHIII", 0x10000, total, 2, 1, 0, 0, 0, 0)
    header += struct.pack("<iiii", 1920, 1080, 508, 286)  # device pixels and millimetres
    assert len(header) == header_size, len(header)
    return header + description + records_end


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


write("rectangle.wmf", placeable(wmf_body()))
write("plain.wmf", wmf_body())
write("empty.emf", emf())
