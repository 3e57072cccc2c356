#!/usr/bin/env python3
"""Writes the seed corpus of image_reader_fuzz: one small file of each kind the reader takes."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "image_reader_fuzz_corpus")


def dds(width, height, pixel_flags, four_cc, bit_count, masks, mip_count, caps2, pixels):
    header = bytearray(124)
    struct.pack_into("<IIIII", header, 0, 124, 0x1007, height, width, 0)
    struct.pack_into("<I", header, 24, mip_count)
    struct.pack_into("<II4sI", header, 72, 32, pixel_flags, four_cc, bit_count)
    struct.pack_into("<IIII", header, 88, *masks)
    struct.pack_into("<I", header, 108, caps2)
    return b"DDS " + bytes(header) + pixels


def tga(image_type, width, height, depth, descriptor, body, image_id=b""):
    header = struct.pack("<BBBHHBHHHHBB", len(image_id), 0, image_type, 0, 0, 0, 0, 0, width, height,
                         depth, descriptor)
    return header + image_id + body


def bitmap(width, height, bits, pixels):
    header = bytearray(54)
    struct.pack_into("<H", header, 0, 0x7766)
    struct.pack_into("<IiiHH", header, 14, 40, width, height, 1, bits)
    return bytes(header) + pixels


def ramp(count):
    return bytes(i & 0xFF for i in range(count))


SEEDS = {
    "dxt1_1x1.dds": dds(1, 1, 0x4, b"DXT1", 0, (0, 0, 0, 0), 0, 0, ramp(8)),
    "dxt5_5x3_mips.dds": dds(5, 3, 0x4, b"DXT5", 0, (0, 0, 0, 0), 3, 0, ramp(64)),
    "dxt3_8x8.dds": dds(8, 8, 0x4, b"DXT3", 0, (0, 0, 0, 0), 1, 0, ramp(64)),
    "bgra_cube_2x2_mips.dds": dds(2, 2, 0x41, b"\0\0\0\0", 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), 2,
                                  0xFE00, ramp(120)),
    "rg16_2x2.dds": dds(2, 2, 0x40, b"\0\0\0\0", 32, (0xFFFF, 0xFFFF0000, 0, 0), 0, 0, ramp(16)),
    "r8_3x1.dds": dds(3, 1, 0x40, b"\0\0\0\0", 8, (0xFF, 0, 0, 0), 0, 0, ramp(3)),
    "raw_24_top_first.tga": tga(2, 2, 3, 24, 0x20, ramp(18), b"id"),
    "rle_32.tga": tga(10, 5, 2, 32, 0, b"\x82" + ramp(4) + b"\x03" + ramp(16) + b"\x82" + ramp(4)),
    "bitmap_32.bmp": bitmap(2, 2, 32, ramp(16)),
    "bitmap_24.bmp": bitmap(3, 1, 24, ramp(9)),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, content in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(content)
