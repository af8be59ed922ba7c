#!/usr/bin/env python3
# Makes small animations with gifsicle and ImageMagick (/usr/bin/convert),
# all but the last drawing from one global colour table, and stores ImageMagick's
# -coalesce frames of each, flattened onto the colour of the screen's
# background entry, as <name>.rgb (8-bit RGB, frames one after another).
import os
import subprocess
import tempfile

IM = "/usr/bin/convert"
here = os.path.dirname(os.path.abspath(__file__))
tmp = tempfile.mkdtemp()

BG = "#204080"
KEY = "#ff00ff"  # made transparent where a tool is told to
COLOURS = [BG, "#ff0000", "#ffff00", "#00c000", "#ffffff", "#000000", KEY, "#00ffff"]


def run(*args, cwd=tmp):
    subprocess.run(args, check=True, cwd=cwd)


def t(name):
    return os.path.join(tmp, name)


# The palette every frame is mapped onto.
run(IM, "-size", "1x1", *["xc:" + c for c in COLOURS], "+append", "palette.gif")


def frame(name, size, background, draws):
    args = [IM, "-size", size, "xc:" + background]
    for fill, shape in draws:
        args += ["-fill", fill, "-draw", shape]
    args += ["+dither", "-remap", "palette.gif", name]
    run(*args)


# A scene with a moving red square and a yellow bar that grows.
scene = []
for i in range(5):
    name = "scene%d.gif" % i
    frame(name, "24x16", BG, [("#00c000", "rectangle 0,12 23,15"),
                              ("#ff0000", "rectangle %d,%d %d,%d" % (2 + 3 * i, 2 + i, 6 + 3 * i, 6 + i)),
                              ("#ffff00", "rectangle 18,1 %d,3" % (18 + i))])
    scene.append(name)

# 1. gifsicle -O3: cropped frames, transparency and disposals of its choice.
run("gifsicle", "-O3", "-d", "10", "-l", *scene, "-o", os.path.join(here, "gifsicle_o3.gif"))

# 2. ImageMagick -layers optimize (frame cropping and transparency), one colour map.
run(IM, "-delay", "10", *scene, "+remap", "-layers", "optimize",
    os.path.join(here, "im_optimize.gif"))

# 3. A sprite on a transparent background, disposal 2 (background) on every
# frame, each frame only as large as the sprite and placed on the screen.
frame("sprite.gif", "8x8", KEY, [("#ffffff", "circle 3,3 3,0"), ("#000000", "point 3,3")])
frame("sprite_b.gif", "6x9", KEY, [("#ffff00", "rectangle 1,1 4,7"), ("#000000", "point 2,2")])
run("gifsicle", "-d", "10", "-D", "2", "-t", KEY, "--logical-screen", "24x16", "-l",
    "-p", "1,1", "sprite.gif", "-p", "6,4", "sprite_b.gif", "-p", "12,7", "sprite.gif",
    "-p", "17,2", "sprite_b.gif", "-o", os.path.join(here, "sprite_dispose2.gif"))

# 4. A full first frame, then sprites with disposal 3 (previous) placed on it.
frame("small.gif", "7x5", KEY, [("#00ffff", "rectangle 1,0 5,4"), ("#ff0000", "rectangle 0,2 6,2")])
run("gifsicle", "-d", "10", scene[0], "-D", "3", "-t", KEY,
    "-p", "2,2", "small.gif", "-p", "10,6", "small.gif", "-p", "15,9", "small.gif",
    "-o", os.path.join(here, "full_dispose3.gif"))

# 5. Frames with colour tables of their own (as ImageMagick writes them when
# the frames' colours differ): a full first frame on the global table, then
# patches whose local tables hold the same colours at other indices plus new
# ones. The canvas outside each patch keeps colours of the earlier tables.
full = [("#00c000", "rectangle 0,12 23,15"), ("#ff0000", "rectangle 2,2 8,8")]
more = full + [("#ff8000", "rectangle 12,3 18,9"), ("#8000ff", "rectangle 14,5 16,7")]
most = more + [("#ffff80", "rectangle 4,10 20,13"), ("#00ffff", "point 5,11")]
frame("local0.gif", "24x16", BG, full)
for name, draws, crop in [("local1", more, "7x7+12+3"), ("local2", most, "17x4+4+10")]:
    run(IM, "-size", "24x16", "xc:" + BG,
        *[a for fill, shape in draws for a in ("-fill", fill, "-draw", shape)],
        "-crop", crop, "+repage", name + ".gif")
run(IM, "-delay", "10", "local0.gif", "-page", "+12+3", "local1.gif", "-page", "+4+10",
    "local2.gif", os.path.join(here, "local_tables.gif"))

for name in ["gifsicle_o3", "im_optimize", "sprite_dispose2", "full_dispose3", "local_tables"]:
    gif = os.path.join(here, name + ".gif")
    data = open(gif, "rb").read()
    bg = data[11]
    assert data[10] & 0x80, name + " has no global table"
    r, g, b = data[13 + 3 * bg: 16 + 3 * bg]
    colour = "#%02x%02x%02x" % (r, g, b)
    run(IM, gif, "-coalesce", "-background", colour, "-alpha", "remove", "-alpha", "off",
        "-depth", "8", "rgb:" + os.path.join(here, name + ".rgb"), cwd=here)
