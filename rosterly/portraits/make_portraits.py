#!/usr/bin/env python3
"""Draws Rosterly's sixteen 30x30 suspect portraits and its program icon.

Each portrait is a small bust: backdrop, shoulders in the suspect's clothes,
neck, head, hair or hat, eyes, and now and then glasses, a moustache or a
beard. Shapes are drawn at four times the size and averaged down, so edges
come out smooth. The portraits are written as PPM and turned into
progressive JPEGs by cjpeg (libjpeg-turbo-progs); the icon is written as PNG.

    rosterly/portraits/make_portraits.py   # rewrites the files beside it
"""

import os
import struct
import subprocess
import tempfile
import zlib

SIZE = 30
SCALE = 4
HERE = os.path.dirname(os.path.abspath(__file__))

SKIN = [(241, 204, 170), (224, 172, 128), (186, 128, 84), (140, 92, 60), (250, 220, 196)]
HAIR = {
    "black": (30, 26, 24), "brown": (102, 62, 32), "blond": (226, 190, 96),
    "red": (176, 70, 30), "grey": (170, 170, 176), "white": (236, 236, 236),
}

# backdrop, clothes, skin, hair colour, hair style, hat, extras
SUSPECTS = [
    ((70, 90, 140), (120, 30, 40), 0, "brown", "short", None, {"moustache"}),
    ((150, 120, 80), (40, 80, 50), 1, "black", "long", None, set()),
    ((60, 110, 100), (30, 30, 40), 4, "grey", "bald", "top hat", {"glasses"}),
    ((140, 70, 90), (220, 200, 80), 2, "black", "curly", None, set()),
    ((90, 90, 90), (60, 60, 160), 0, "blond", "bun", None, {"glasses"}),
    ((170, 150, 110), (90, 50, 30), 3, "black", "short", "cap", {"beard"}),
    ((40, 70, 60), (200, 200, 210), 4, "red", "long", None, set()),
    ((120, 100, 150), (20, 20, 20), 1, "white", "bald", None, {"beard", "glasses"}),
    ((180, 110, 60), (30, 90, 130), 2, "brown", "curly", None, {"glasses"}),
    ((60, 60, 90), (150, 20, 20), 0, "black", "short", "bowler", {"moustache"}),
    ((100, 140, 90), (240, 140, 40), 4, "blond", "long", None, set()),
    ((130, 60, 50), (70, 40, 90), 3, "grey", "bun", None, set()),
    ((80, 120, 160), (110, 110, 40), 1, "red", "short", None, {"beard"}),
    ((160, 160, 130), (40, 40, 60), 2, "white", "short", "top hat", {"moustache"}),
    ((50, 50, 50), (180, 60, 120), 0, "brown", "long", "cap", set()),
    ((110, 80, 60), (20, 110, 80), 4, "black", "curly", None, {"glasses", "moustache"}),
]


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, *holes):
    return lambda x, y: shape(x, y) and not any(h(x, y) for h in holes)


def darker(colour, factor=0.7):
    return tuple(int(c * factor) for c in colour)


def layers_for(backdrop, clothes, skin_index, hair_name, style, hat, extras):
    """The bust as (shape, colour) layers, back to front, in 30x30 units."""
    skin = SKIN[skin_index]
    hair = HAIR[hair_name]
    head = ellipse(15, 13, 6.2, 7.4)
    layers = [(lambda x, y: True, backdrop)]
    if style == "long":
        layers.append((union(ellipse(15, 13, 8.2, 9), rect(7, 13, 23, 24)), hair))
    if style == "bun":
        layers.append((ellipse(15, 4.5, 3.4, 3), hair))
    shoulders = union(ellipse(15, 31, 13, 8), rect(2, 27, 28, 30))
    layers.append((shoulders, clothes))
    layers.append((minus(ellipse(15, 24.5, 4, 2.4), rect(0, 0, 30, 24.5)), darker(clothes)))  # collar
    layers.append((rect(12.5, 18, 17.5, 25), darker(skin, 0.88)))  # neck
    layers.append((head, skin))
    if style in ("short", "bun", "long"):
        layers.append((minus(ellipse(15, 11, 6.8, 6.2), rect(0, 10.5, 30, 30),
                             ellipse(15, 13.5, 5.5, 3.5)), hair))
    elif style == "curly":
        curls = [ellipse(15 + dx, 6.5 + dy, 2.6, 2.6) for dx, dy in
                 ((-6, 3), (-4, 0.5), (-1.3, -0.6), (1.3, -0.6), (4, 0.5), (6, 3))]
        layers.append((union(*curls), hair))
    elif style == "bald":
        layers.append((union(rect(8.6, 11, 10, 15), rect(20, 11, 21.4, 15)), hair))
    if hat == "top hat":
        layers.append((union(rect(9.5, -1, 20.5, 7), rect(6.5, 6, 23.5, 8)), (25, 25, 30)))
        layers.append((rect(9.5, 5, 20.5, 6), (150, 30, 30)))
    elif hat == "bowler":
        layers.append((union(minus(ellipse(15, 7, 6.4, 5), rect(0, 7, 30, 30)),
                             rect(7, 6.5, 23, 8)), (40, 35, 30)))
    elif hat == "cap":
        layers.append((union(minus(ellipse(15, 8, 7, 5.5), rect(0, 8, 30, 30)),
                             minus(ellipse(19, 8, 8, 1.6), rect(0, 0, 30, 7.8))), (60, 90, 170)))
    eyes = union(ellipse(12.5, 13, 0.9, 0.9), ellipse(17.5, 13, 0.9, 0.9))
    layers.append((eyes, (20, 20, 30)))
    layers.append((rect(13.3, 17.3, 16.7, 18), darker(skin, 0.55)))  # mouth
    if "glasses" in extras:
        frame = union(minus(ellipse(12.5, 13, 2.3, 2), ellipse(12.5, 13, 1.5, 1.2)),
                      minus(ellipse(17.5, 13, 2.3, 2), ellipse(17.5, 13, 1.5, 1.2)),
                      rect(14.6, 12.6, 15.4, 13.2))
        layers.append((frame, (15, 15, 15)))
    if "beard" in extras:
        layers.append((minus(ellipse(15, 17.5, 6, 4.2), rect(0, 0, 30, 15.5),
                             rect(13.3, 16.8, 16.7, 18.5)), hair))
    if "moustache" in extras:
        layers.append((union(ellipse(13.5, 16.3, 2, 0.9), ellipse(16.5, 16.3, 2, 0.9)), hair))
    return layers


def render(layers, size):
    """Supersampled RGB rows for the layers, scaled from 30 units to size."""
    unit = SIZE / size
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0]
            for sy in range(SCALE):
                for sx in range(SCALE):
                    x = (px + (sx + 0.5) / SCALE) * unit
                    y = (py + (sy + 0.5) / SCALE) * unit
                    colour = next(c for shape, c in reversed(layers) if shape(x, y))
                    for i in range(3):
                        total[i] += colour[i]
            row.append(tuple(round(t / SCALE ** 2) for t in total))
        pixels.append(row)
    return pixels


def write_ppm(path, pixels):
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (len(pixels[0]), len(pixels)))
        for row in pixels:
            out.write(bytes(c for pixel in row for c in pixel))


def write_png(path, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in pixels)
    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                  + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    with tempfile.TemporaryDirectory() as work:
        for number, suspect in enumerate(SUSPECTS, start=1):
            ppm = os.path.join(work, "suspect.ppm")
            write_ppm(ppm, render(layers_for(*suspect), SIZE))
            jpeg = os.path.join(HERE, "suspect%02d.jpg" % number)
            subprocess.run(["cjpeg", "-progressive", "-quality", "92", "-optimize",
                            "-outfile", jpeg, ppm], check=True)
    write_png(os.path.join(HERE, "rosterly.png"), render(layers_for(*SUSPECTS[2]), 64))


if __name__ == "__main__":
    main()
