#!/usr/bin/env python3
"""Packs square PNG images into one Windows .ico file, each image kept PNG-compressed.

Usage: make-ico.py OUTPUT.ico INPUT.png...  (inputs of at most 256 pixels, 32-bit RGBA)
"""
import struct
import sys


def png_size(data, path):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"make-ico: {path} is not a PNG image")
    width, height, depth, colour_type = struct.unpack(">IIBB", data[16:26])
    if width != height or not 1 <= width <= 256:
        sys.exit(f"make-ico: {path} is {width}x{height}; an icon image must be square, 1 to 256 pixels")
    if depth != 8 or colour_type != 6:
        sys.exit(f"make-ico: {path} must be 8-bit RGBA (32 bits a pixel)")
    return width


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    output, inputs = sys.argv[1], sys.argv[2:]
    images = []
    for path in inputs:
        with open(path, "rb") as file:
            data = file.read()
        images.append((png_size(data, path), data))
    images.sort(key=lambda image: image[0])

    # ICONDIR, then one ICONDIRENTRY (16 bytes) per image, then the PNG data in the same order.
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for size, data in images:
        side = 0 if size == 256 else size  # a byte: 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(output, "wb") as file:
        file.write(header + entries + b"".join(data for _, data in images))


if __name__ == "__main__":
    main()
