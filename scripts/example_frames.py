#!/usr/bin/env python3
"""Renders frame N of every example headless with two players (an older build and a newer one) and
compares the pictures byte for byte, to show what a change to drawing does to each example.

    scripts/example_frames.py OLD_PLAYER NEW_PLAYER [--frames N] [--examples DIR] [--keep DIR]

Each example runs as the tests run it (headless, fixed dt of 1/60 s, a fresh data folder), once per
player. Prints one line per example: identical, or the count of differing pixels, the largest
difference of a channel and the bounding box of the differences. Exits 1 when a run fails.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def read_png(path):
    """The width, height, channel count and rows (bytes) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(path + ": only 8-bit RGB or RGBA without interlacing")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def compare(a, b):
    """A line describing how picture b differs from picture a."""
    wa, ha, ca, ra = a
    wb, hb, cb, rb = b
    if (wa, ha, ca) != (wb, hb, cb):
        return "different sizes: %dx%d against %dx%d" % (wa, ha, wb, hb)
    count, largest, box = 0, 0, None
    for y in range(ha):
        if ra[y] == rb[y]:
            continue
        for x in range(wa):
            pa, pb = ra[y][x * ca:(x + 1) * ca], rb[y][x * ca:(x + 1) * ca]
            if pa != pb:
                count += 1
                largest = max(largest, max(abs(p - q) for p, q in zip(pa, pb)))
                box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
    if count == 0:
        return "identical"
    return "%d of %d pixels differ, by at most %d in a channel, within (%d,%d)-(%d,%d) from the top left" % (
        (count, wa * ha, largest) + box)


def render(player, example, frames, out, data_dir):
    result = subprocess.run([player, "run", example, "--headless", "--frames", str(frames), "--fixed-dt", "0.0166667",
                             "--screenshot", out, "--data-dir", data_dir],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    if result.returncode != 0 or not os.path.exists(out):
        tail = result.stdout.decode(errors="replace").splitlines()[-5:]
        raise RuntimeError("%s on %s failed:\n  %s" % (player, example, "\n  ".join(tail)))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--frames", type=int, default=130)
    parser.add_argument("--examples", default=os.path.join(root, "examples"))
    parser.add_argument("--keep", help="a folder to keep the pictures in")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="example-frames-")
    os.makedirs(work, exist_ok=True)
    failed = False
    for name in sorted(os.listdir(args.examples)):
        example = os.path.join(args.examples, name)
        if not os.path.isfile(os.path.join(example, "script", "Main.lua")):
            continue
        pictures = []
        try:
            for side, player in (("old", args.old), ("new", args.new)):
                out = os.path.join(work, "%s-%s.png" % (name, side))
                render(os.path.abspath(player), example, args.frames, out, tempfile.mkdtemp(dir=work))
                pictures.append(read_png(out))
        except (RuntimeError, ValueError, subprocess.TimeoutExpired) as error:
            print("%s: %s" % (name, error))
            failed = True
            continue
        print("%s: %s" % (name, compare(*pictures)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
