#!/usr/bin/env python3
"""Checks a browser's screenshot of a page (PNG, 8-bit RGB or RGBA).

    page_shot.py check SHOT.png WIDTH BAND_ROWS
        prints "ok" when the image is WIDTH pixels wide, is not blank (many
        pixels differ from its most common colour) and its first BAND_ROWS
        rows run in one colour from the left edge to the right edge but for
        text (the page's header spans the page's whole width); else what
        failed, exit 1.
    page_shot.py crop SHOT.png OUT.png TOP HEIGHT
        writes rows TOP to TOP+HEIGHT of the image (for looking at a part).
"""
import struct
import sys
import zlib
from collections import Counter


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        tag = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace:
                raise ValueError("not an 8-bit RGB or RGBA image without interlace")
        elif tag == b"IDAT":
            idat += body
        elif tag == b"IEND":
            break
    bpp = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def pixel(rows, bpp, x, y):
    return rows[y][x * bpp:x * bpp + 3]


def check(path, want_width, band):
    width, height, bpp, rows = read_png(path)
    if width != want_width:
        return "the image is %d pixels wide, not %d" % (width, want_width)
    counts = Counter()
    for y in range(0, height, 4):
        for x in range(0, width, 4):
            counts[pixel(rows, bpp, x, y)] += 1
    total = sum(counts.values())
    common = counts.most_common(1)[0][1]
    if total - common < total // 50:
        return "the image is blank (%d of %d samples in one colour)" % (common, total)
    for y in range(min(band, height)):
        left, right = pixel(rows, bpp, 1, y), pixel(rows, bpp, width - 2, y)
        if left != right or left == b"\xff\xff\xff":
            return "row %d does not run in one colour across the width" % y
    return ""


def write_png(path, width, rows):
    raw = b"".join(b"\x00" + r[:width * 3] for r in rows)
    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "check":
        why = check(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        print(why or "ok")
        return 1 if why else 0
    if len(sys.argv) == 6 and sys.argv[1] == "crop":
        width, height, bpp, rows = read_png(sys.argv[2])
        top, h = int(sys.argv[4]), int(sys.argv[5])
        part = [b"".join(r[x * bpp:x * bpp + 3] for x in range(width)) for r in rows[top:top + h]]
        write_png(sys.argv[3], width, part)
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
