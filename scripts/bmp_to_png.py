#!/usr/bin/env python3
"""Converts an uncompressed 24-bit BMP (as varnel writes it) to PNG, for the README's
pictures. Usage: bmp_to_png.py IN.bmp OUT.png [--scale N] [--shrink N] [--crop X Y W H]
--scale repeats each pixel N x N times (nearest neighbour); --shrink keeps every Nth pixel
of every Nth row; --crop cuts the rectangle (in input pixels) first."""
import argparse
import struct
import zlib


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise SystemExit(f"{path}: not a BMP file")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bpp = struct.unpack_from("<iiHH", data, 18)
    if bpp != 24:
        raise SystemExit(f"{path}: {bpp} bits per pixel, only 24 are read")
    stride = (3 * width + 3) // 4 * 4
    rows = []
    for r in range(abs(height)):
        start = offset + stride * (height - 1 - r if height > 0 else r)
        bgr = data[start:start + 3 * width]
        rgb = bytearray(len(bgr))
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(bytes(rgb))
    return width, abs(height), rows


def write_png(path, width, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("bmp")
    p.add_argument("png")
    p.add_argument("--scale", type=int, default=1)
    p.add_argument("--shrink", type=int, default=1)
    p.add_argument("--crop", type=int, nargs=4, metavar=("X", "Y", "W", "H"))
    a = p.parse_args()
    width, height, rows = read_bmp(a.bmp)
    if a.crop:
        x, y, w, h = a.crop
        rows = [row[3 * x:3 * (x + w)] for row in rows[y:y + h]]
        width = len(rows[0]) // 3 if rows else 0
    if a.shrink > 1:
        rows = [b"".join(row[3 * i:3 * i + 3] for i in range(0, width, a.shrink))
                for row in rows[::a.shrink]]
        width = len(rows[0]) // 3 if rows else 0
    if a.scale > 1:
        rows = [b"".join(row[3 * i:3 * i + 3] * a.scale for i in range(width))
                for row in rows for _ in range(a.scale)]
        width *= a.scale
    write_png(a.png, width, rows)


if __name__ == "__main__":
    main()
