#!/usr/bin/env python3
"""Draws the program's icon, Tavik.ico: a small character LCD with a bar graph
and four keys, at 32x32 and 16x16 in the 16 standard colours.

Run it from anywhere; it writes Tavik.ico beside itself. The .ico is kept in
the repository, so the build does not need Python.
"""
import os
import struct

# The 16 colours of the standard Windows palette, as (R, G, B).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREEN, OLIVE, SILVER, GREY, LIME, WHITE = 0, 2, 3, 7, 8, 10, 15
CLEAR = None  # transparent

# Each picture is drawn with one character a pixel:
#   . clear   k black   g grey   s silver   w white
#   o olive (the lit LCD)   d dark green (its dots)   l lime (a key)
CHARS = {'.': CLEAR, 'k': BLACK, 'g': GREY, 's': SILVER, 'w': WHITE,
         'o': OLIVE, 'd': DARK_GREEN, 'l': LIME}

ICON_32 = [
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "..wwwwwwwwwwwwwwwwwwwwwwwwwwww..",
    "..wssssssssssssssssssssssssssk..",
    "..wsggggggggggggggggggggggggsk..",
    "..wsgkkkkkkkkkkkkkkkkkkkkkkwsk..",
    "..wsgkooooooooooooooooooookwsk..",
    "..wsgkoddoddoddooooddoddookwsk..",
    "..wsgkoddoddoddooooddoddookwsk..",
    "..wsgkoddoddoddooooddoddookwsk..",
    "..wsgkooooooooooooooooooookwsk..",
    "..wsgkooooooooooooooooooookwsk..",
    "..wsgkodddddddddddddooooookwsk..",
    "..wsgkodddddddddddddooooookwsk..",
    "..wsgkodddddddddddddooooookwsk..",
    "..wsgkooooooooooooooooooookwsk..",
    "..wsgkkkkkkkkkkkkkkkkkkkkkkwsk..",
    "..wsgwwwwwwwwwwwwwwwwwwwwwwwsk..",
    "..wssssssssssssssssssssssssssk..",
    "..wssssssssssssssssssssssssssk..",
    "..wsssllsssssllsssssllsssssllk..",
    "..wsssllsssssllsssssllsssssllk..",
    "..wssssssssssssssssssssssssssk..",
    "..wkkkkkkkkkkkkkkkkkkkkkkkkkkk..",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
]

ICON_16 = [
    "................",
    "................",
    "wwwwwwwwwwwwwww.",
    "wsssssssssssssk.",
    "wskkkkkkkkkkksk.",
    "wskododoooodosk.",
    "wskoooooooooosk.",
    "wskodddddoooosk.",
    "wskoooooooooosk.",
    "wskkkkkkkkkkksk.",
    "wsssssssssssssk.",
    "wsllsllsllsllsk.",
    "wkkkkkkkkkkkkkk.",
    "................",
    "................",
    "................",
]


def image(rows, size):
    assert len(rows) == size and all(len(r) == size for r in rows), size
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up, as bitmaps are stored
        colours = [CHARS[c] for c in row]
        line = bytearray()
        for x in range(0, size, 2):
            hi = colours[x] or 0
            lo = colours[x + 1] or 0
            line.append((hi << 4) | lo)
        xor += line + bytes(xor_stride - len(line))
        bits = bytearray(and_stride)
        for x, c in enumerate(colours):
            if c is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def main():
    images = [(32, image(ICON_32, 32)), (16, image(ICON_16, 16))]
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'Tavik.ico')
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
