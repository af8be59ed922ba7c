#!/usr/bin/env python3
# Makes the GIF fixtures with ImageMagick (/usr/bin/convert) and gifsicle,
# and stores ImageMagick's decoding of each as <name>.rgba (8-bit RGBA,
# rows top-down). Where no tool writes the block wanted (a lone image with a
# local colour table, a plain text extension), whole blocks written by the
# tools are moved around; the image data stay as the tools made them.
import os
import subprocess

IM = "/usr/bin/convert"
here = os.path.dirname(os.path.abspath(__file__))


def run(*args):
    subprocess.run(args, check=True, cwd=here)


def blocks(data):
    """Splits a GIF into (header+screen+global table, [blocks], trailer)."""
    pos = 13
    packed = data[10]
    if packed & 0x80:
        pos += 3 << ((packed & 7) + 1)
    head = data[:pos]
    out = []
    while data[pos] != 0x3B:
        start = pos
        if data[pos] == 0x21:
            pos += 2
        else:
            p = data[pos + 9]
            pos += 10
            if p & 0x80:
                pos += 3 << ((p & 7) + 1)
            pos += 1  # minimum code size
        while data[pos] != 0:
            pos += data[pos] + 1
        pos += 1
        out.append(data[start:pos])
    return head, out


def decode(name):
    run(IM, name, "-depth", "8", "rgba:" + name[:-4] + ".rgba")


# 87a, global table of 16 entries.
run(IM, "-size", "13x7", "gradient:#ff0000-#0000ff", "+dither", "-colors", "16",
    "gif87:g87a_global16.gif")
# 256 colours: minimum code size 8.
run(IM, "rose:", "-crop", "32x20+20+12", "+repage", "+dither", "-colors", "256",
    "palette256.gif")
# Two colours: minimum code size 2, odd width.
run(IM, "-size", "7x3", "pattern:checkerboard", "-colors", "2", "two_colours.gif")
# Transparency through the graphic control extension.
run(IM, "-size", "10x6", "gradient:#ffff00-#0000ff", "+dither", "-colors", "8",
    "-fill", "#ff00ff", "-draw", "rectangle 2,1 5,3", "-transparent", "#ff00ff",
    "transparent.gif")
# Interlaced, height 11 so that every pass is short.
run(IM, "-size", "6x11", "gradient:#00ffff-#ff0000", "+dither", "-colors", "16", "tmp_i.gif")
run("gifsicle", "-i", "tmp_i.gif", "-o", "interlaced.gif")
# Local colour table: ImageMagick writes one for the second frame of two;
# the first frame is dropped.
run(IM, "-size", "11x6", "gradient:#00ff00-#ffff00", "-size", "11x6",
    "gradient:#ff00ff-#00ffff", "+dither", "-colors", "8", "tmp_two.gif")
data = open(os.path.join(here, "tmp_two.gif"), "rb").read()
head, bl = blocks(data)
images = [i for i, b in enumerate(bl) if b[0] == 0x2C]
assert bl[images[1]][9] & 0x80, "second frame has no local table"
keep = [b for i, b in enumerate(bl) if i > images[0] and not (b[0] == 0x21 and b[1] == 0xFF)]
open(os.path.join(here, "local_table.gif"), "wb").write(head + b"".join(keep) + b"\x3b")
# Comment, application (loop count) and plain text extensions before the image.
run("gifsicle", "--comment", "a comment", "-l", "g87a_global16.gif", "-o", "tmp_ext.gif")
data = open(os.path.join(here, "tmp_ext.gif"), "rb").read()
head, bl = blocks(data)
plain = (b"\x21\x01\x0c" + bytes([0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0]) +
         b"\x05hello\x00")
bl.insert(len(bl) - 1, plain)
open(os.path.join(here, "extensions.gif"), "wb").write(head + b"".join(bl) + b"\x3b")

for f in os.listdir(here):
    if f.startswith("tmp_"):
        os.remove(os.path.join(here, f))
for f in ["g87a_global16.gif", "palette256.gif", "two_colours.gif", "transparent.gif",
          "interlaced.gif", "local_table.gif", "extensions.gif"]:
    decode(f)
