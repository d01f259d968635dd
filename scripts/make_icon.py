#!/usr/bin/env python3
"""Draws Qel's 512x512 window icon: a rounded dark-green square with
light-green grass blades and a soft yellow sun. Writes assets/icon/qel_icon.png."""
import math, struct, sys, zlib

SIZE = 512
RADIUS = 96

def rounded_inside(x, y):
    cx = min(max(x, RADIUS), SIZE - 1 - RADIUS)
    cy = min(max(y, RADIUS), SIZE - 1 - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS * RADIUS

# Blades: (base x, height, lean) in pixels.
BLADES = [(70 + i * 34, 150 + (i * 53) % 120, ((i * 37) % 41) - 20) for i in range(12)]

def blade_cover(x, y):
    for bx, h, lean in BLADES:
        base_y = SIZE - 60
        if y > base_y or y < base_y - h:
            continue
        t = (base_y - y) / h
        centre = bx + lean * t * t
        half = 14 * (1 - t)
        if abs(x - centre) <= half:
            return True
    return False

def pixel(x, y):
    if not rounded_inside(x, y):
        return (0, 0, 0, 0)
    r, g, b = 18, 60 + y // 16, 36
    d = math.hypot(x - 370, y - 150)
    glow = max(0.0, 1 - d / 150) ** 2
    r = int(r + (250 - r) * glow); g = int(g + (215 - g) * glow); b = int(b + (90 - b) * glow)
    if d < 55:
        r, g, b = 255, 222, 110
    if blade_cover(x, y):
        r, g, b = 130, 220, 100
    return (r, g, b, 255)

def main(out):
    raw = bytearray()
    for y in range(SIZE):
        raw.append(0)
        for x in range(SIZE):
            raw.extend(pixel(x, y))
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/icon/qel_icon.png")
