#!/usr/bin/env python3
"""Writes the two pictures the "gl2" renderer loads beside its core shaders:
noise.tga (64 x 64 grey values from a linear congruential generator) and
dither.tga (the 8 x 8 ordered-dither thresholds, (index x 4 + 2) of 0..63).
Both are uncompressed 32-bit TGA files, top row first, alpha 255.

    make_core_textures.py FOLDER          writes both into FOLDER
    make_core_textures.py --check FOLDER  exits 1 when FOLDER's differ
"""
import os
import sys

BAYER = [
    0, 32, 8, 40, 2, 34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
    12, 44, 4, 36, 14, 46, 6, 38, 60, 28, 52, 20, 62, 30, 54, 22,
    3, 35, 11, 43, 1, 33, 9, 41, 51, 19, 59, 27, 49, 17, 57, 25,
    15, 47, 7, 39, 13, 45, 5, 37, 63, 31, 55, 23, 61, 29, 53, 21,
]


def noise_values(size):
    seed = 0x2545F491
    values = []
    for _ in range(size * size):
        seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
        values.append(seed >> 24)
    return values


def dither_values():
    return [threshold * 4 + 2 for threshold in BAYER]


def grey_tga(size, values):
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    size & 0xFF, size >> 8, size & 0xFF, size >> 8, 32, 8 | 0x20])
    pixels = bytearray()
    for value in values:
        pixels += bytes([value, value, value, 255])
    return header + bytes(pixels)


def pictures():
    return {"noise.tga": grey_tga(64, noise_values(64)), "dither.tga": grey_tga(8, dither_values())}


def main(arguments):
    check = arguments[:1] == ["--check"]
    if check:
        arguments = arguments[1:]
    if len(arguments) != 1:
        sys.stderr.write(__doc__)
        return 2
    folder = arguments[0]
    for name, data in pictures().items():
        path = os.path.join(folder, name)
        if check:
            try:
                with open(path, "rb") as existing:
                    if existing.read() == data:
                        continue
            except OSError:
                pass
            sys.stderr.write(f"{path} is not what {os.path.basename(__file__)} writes\n")
            return 1
        with open(path + ".part", "wb") as out:
            out.write(data)
        os.replace(path + ".part", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
