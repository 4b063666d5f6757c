#!/usr/bin/env python3
"""Draws and synthesises the showcase game's files: the sprite sheet (hero walk frames, star,
trophy), the spark and panel pictures, and the music and effect sounds. The outputs are committed
in examples/showcase/; run this again after changing it:

    python3 tools/showcase_assets.py examples/showcase
"""
import math
import os
import struct
import sys
import wave
import zlib


def png(path, width, height, pixel):
    """Writes an RGBA PNG; pixel(x, y) gives (r, g, b, a) with y from the top."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


CLEAR = (0, 0, 0, 0)
FRAME_W, FRAME_H = 40, 48


def hero(step):
    """A round-headed runner in blue; the legs swing with the step (0..3)."""
    swing = [-6, 0, 6, 0][step]

    def pixel(x, y):
        if (x - 20) ** 2 + (y - 10) ** 2 <= 64:  # head
            return (250, 220, 180, 255)
        if 12 <= x <= 28 and 18 <= y <= 34:  # body
            return (40, 110, 230, 255)
        for leg, sign in ((15, 1), (25, -1)):  # legs from the hips
            top, bottom = 34, 47
            if top <= y <= bottom:
                t = (y - top) / (bottom - top)
                cx = leg + sign * swing * t
                if abs(x - cx) <= 2:
                    return (30, 40, 90, 255)
        return CLEAR

    return pixel


def star(x, y):
    cx, cy = x - 15.5, y - 15.5
    r = math.hypot(cx, cy)
    a = math.atan2(cy, cx)
    edge = 9 + 6 * math.cos(5 * a)
    if r <= edge:
        return (255, 215, 40, 255)
    return CLEAR


def trophy(x, y):
    if 6 <= x <= 25 and 4 <= y <= 16 and (x - 15.5) ** 2 / 100 + (y - 4) ** 2 / 150 <= 1:
        return (240, 180, 40, 255)
    if 13 <= x <= 18 and 16 <= y <= 24:
        return (220, 160, 30, 255)
    if 8 <= x <= 23 and 24 <= y <= 28:
        return (150, 100, 30, 255)
    return CLEAR


def sheet(folder):
    width, height = 4 * FRAME_W + 64, FRAME_H
    frames = [hero(i) for i in range(4)]

    def pixel(x, y):
        if x < 4 * FRAME_W:
            return frames[x // FRAME_W](x % FRAME_W, y)
        x -= 4 * FRAME_W
        if y < 32:
            return star(x, y) if x < 32 else trophy(x - 32, y)
        return CLEAR

    png(os.path.join(folder, "sheet.png"), width, height, pixel)
    entries = [("walk_%d.png" % (i + 1), i * FRAME_W, 0, FRAME_W, FRAME_H) for i in range(4)]
    entries += [("star.png", 4 * FRAME_W, 0, 32, 32), ("trophy.png", 4 * FRAME_W + 32, 0, 32, 32)]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<plist version="1.0">', "<dict>",
             "  <key>frames</key>", "  <dict>"]
    for name, x, y, w, h in entries:
        lines += ["    <key>%s</key>" % name, "    <dict>",
                  "      <key>frame</key><string>{{%d,%d},{%d,%d}}</string>" % (x, y, w, h),
                  "      <key>offset</key><string>{0,0}</string>",
                  "      <key>rotated</key><false/>",
                  "      <key>sourceSize</key><string>{%d,%d}</string>" % (w, h), "    </dict>"]
    lines += ["  </dict>", "  <key>metadata</key>", "  <dict>",
              "    <key>format</key><integer>2</integer>",
              "    <key>textureFileName</key><string>sheet.png</string>", "  </dict>", "</dict>",
              "</plist>", ""]
    with open(os.path.join(folder, "sheet.plist"), "w") as f:
        f.write("\n".join(lines))


def plist(path, texture, entries):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<plist version="1.0">', "<dict>",
             "  <key>frames</key>", "  <dict>"]
    for name, x, y, w, h in entries:
        lines += ["    <key>%s</key>" % name, "    <dict>",
                  "      <key>frame</key><string>{{%d,%d},{%d,%d}}</string>" % (x, y, w, h),
                  "      <key>offset</key><string>{0,0}</string>",
                  "      <key>rotated</key><false/>",
                  "      <key>sourceSize</key><string>{%d,%d}</string>" % (w, h), "    </dict>"]
    lines += ["  </dict>", "  <key>metadata</key>", "  <dict>",
              "    <key>format</key><integer>2</integer>",
              "    <key>textureFileName</key><string>%s</string>" % texture, "  </dict>", "</dict>",
              "</plist>", ""]
    with open(path, "w") as f:
        f.write("\n".join(lines))


# The mascot's parts (a skeleton of body, head and two wings): left to right in mascot.png.
MASCOT = [("mascot_body.png", 0, 0, 48, 56), ("mascot_head.png", 48, 0, 40, 40),
          ("mascot_wing_l.png", 88, 0, 28, 12), ("mascot_wing_r.png", 116, 0, 28, 12)]


def mascot_part(name, x, y, w, h):
    if name == "mascot_body.png":
        inside = ((x - 23.5) / 24) ** 2 + ((y - 27.5) / 28) ** 2 <= 1
        belly = ((x - 23.5) / 14) ** 2 + ((y - 34) / 16) ** 2 <= 1
        return (240, 200, 230, 255) if belly else (150, 70, 170, 255) if inside else CLEAR
    if name == "mascot_head.png":
        if (x - 19.5) ** 2 + (y - 19.5) ** 2 > 400:
            return CLEAR
        for ex in (12, 27):
            d = (x - ex) ** 2 + (y - 16) ** 2
            if d <= 4:
                return (20, 20, 30, 255)
            if d <= 25:
                return (255, 255, 255, 255)
        if 17 <= x <= 22 and 22 <= y <= 27 and y - 22 <= 3 - abs(x - 19.5):
            return (250, 170, 40, 255)
        return (170, 90, 190, 255)
    inside = ((x - 13.5) / 14) ** 2 + ((y - 5.5) / 6) ** 2 <= 1
    return (120, 50, 150, 255) if inside else CLEAR


def mascot(folder):
    width = sum(e[3] for e in MASCOT)

    def pixel(x, y):
        for name, ex, ey, w, h in MASCOT:
            if ex <= x < ex + w:
                return mascot_part(name, x - ex, y - ey, w, h) if y < h else CLEAR
        return CLEAR

    png(os.path.join(folder, "mascot.png"), width, 56, pixel)
    plist(os.path.join(folder, "mascot.plist"), "mascot.png", MASCOT)


def spark(x, y):
    r = math.hypot(x - 7.5, y - 7.5)
    alpha = 1.0 if r < 4 else max(0.0, 1 - (r - 4) / 4)
    return (255, 255, 255, int(255 * alpha))


def panel(x, y):
    edge = x in (0, 11) or y in (0, 11)
    return (120, 130, 160, 255) if edge else (235, 238, 245, 255)


def wav(path, seconds, sample):
    """16-bit stereo at 44.1 kHz; sample(t) gives a value from -1 to 1."""
    rate = 44100
    frames = bytearray()
    for i in range(int(seconds * rate)):
        v = int(max(-1.0, min(1.0, sample(i / rate))) * 32767)
        frames += struct.pack("<hh", v, v)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def music(t):
    """Four bars of a soft square-ish tune over a bass, 0.15 at most: the effects stand above it."""
    notes = [262, 330, 392, 330]
    n = notes[int(t / 0.25) % len(notes)]
    within = (t % 0.25) / 0.25
    env = 1 - 0.6 * within
    lead = math.copysign(1, math.sin(2 * math.pi * n * t)) * 0.06 * env
    bass = math.sin(2 * math.pi * 65.4 * t) * 0.07
    return lead + bass


def coin(t):
    f = 988 if t < 0.06 else 1319
    return math.sin(2 * math.pi * f * t) * 0.75 * max(0.0, 1 - t / 0.25)


def tap(t):
    return math.sin(2 * math.pi * 600 * t) * 0.5 * math.exp(-t * 40)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "examples/showcase"
    sheet(folder)
    mascot(folder)
    png(os.path.join(folder, "spark.png"), 16, 16, spark)
    png(os.path.join(folder, "panel.png"), 12, 12, panel)
    wav(os.path.join(folder, "music.wav"), 1.0, music)
    wav(os.path.join(folder, "coin.wav"), 0.25, coin)
    wav(os.path.join(folder, "tap.wav"), 0.12, tap)


if __name__ == "__main__":
    main()
