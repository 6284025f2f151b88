#!/usr/bin/env python3
"""Writes the Windows program's icon: a drive with a green chevron over it,
the same drawing as the Linux program's, at the sizes Windows asks for.
  tools/make-icon.py OUT.ico"""
import struct
import sys

GREEN = (116, 151, 25)
OUTLINE = (80, 90, 110)
TOP, BOTTOM = (214, 222, 232), (140, 152, 170)
LED = (60, 200, 60)
SAMPLES = 4  # per pixel side, for smooth edges


def inside_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def near_segment(x, y, a, b, width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2


def colour_at(x, y):
    """The colour at a point of the 32-unit design, or None where it is clear."""
    if near_segment(x, y, (10, 6), (16, 2), 3) or near_segment(x, y, (16, 2), (22, 6), 3):
        return GREEN
    left, top, right, bottom, radius = 3, 10, 29, 24, 2.1
    if inside_rounded(x, y, left, top, right, bottom, radius):
        if not inside_rounded(x, y, left + 1, top + 1, right - 1, bottom - 1, radius - 1):
            return OUTLINE
        led = 2.52
        if (x - (right - led * 1.6)) ** 2 + (y - 17) ** 2 <= (led / 2) ** 2:
            return LED
        t = (y - top) / (bottom - top)
        return tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM))
    return None


def image(size):
    """A 32-bit DIB of the icon, bottom-up, with its AND mask."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            totals, covered = [0, 0, 0], 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * 32 / size
                    y = (py + (sy + 0.5) / SAMPLES) * 32 / size
                    c = colour_at(x, y)
                    if c:
                        covered += 1
                        for i in range(3):
                            totals[i] += c[i]
            alpha = round(255 * covered / SAMPLES ** 2)
            r, g, b = (round(t / covered) if covered else 0 for t in totals)
            row += bytes((b, g, r, alpha))
        rows.append(bytes(row))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(reversed(rows))
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def main():
    sizes = [16, 24, 32, 48, 64]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
