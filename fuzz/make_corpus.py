#!/usr/bin/env python3
"""Makes the seed corpora of the fuzz targets (fuzz/corpus/<target>/).

Valid files come from independent tools (ImageMagick's /usr/bin/convert,
cjpeg, gifsicle); hostile files are assembled here, one per fault class, and
their names say what is wrong with them. Run from the repository root:

    python3 fuzz/make_corpus.py

The output is committed, so the fuzz script and CI never need the tools.
"""
import os
import shutil
import struct
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
CONVERT = "/usr/bin/convert"  # ImageMagick 6, not the stand-in in /usr/local/bin
TMP = tempfile.mkdtemp(prefix="pava-corpus-")


def put(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def tool_file(name, *args):
    """Runs a tool whose last argument is the output file; returns the bytes."""
    out = os.path.join(TMP, name)
    run(*args, out)
    with open(out, "rb") as f:
        return f.read()


def source(w=13, h=7):
    """A small colourful picture with an odd width (rows need padding)."""
    path = os.path.join(TMP, f"src{w}x{h}.ppm")
    if not os.path.exists(path):
        run(CONVERT, "-size", f"{w}x{h}", "gradient:#ff2000-#0030ff",
            "(", "-size", f"{w}x{h}", "gradient:#00ff00-#000000", "-rotate", "90",
            "-resize", f"{w}x{h}!", ")", "-compose", "difference", "-composite", path)
    return path


# ---------------------------------------------------------------- BMP / DIB

def bmp(width, height, bpp, pixels=b"", palette=b"", compression=0, masks=None,
        header_size=40, offset=None, extra_header=b""):
    """A BMP file with an information header of header_size bytes."""
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bpp, compression,
                       len(pixels), 2835, 2835, 0, 0)
    if header_size > 40:
        tail = (struct.pack("<III", *masks) if masks else b"") + extra_header
        info += (tail + bytes(header_size - 40))[: header_size - 40]
        gap = palette
    else:
        info = info[:max(header_size, 4)] if header_size < 40 else info
        gap = (struct.pack("<III", *masks) if masks else b"") + palette
    if offset is None:
        offset = 14 + len(info) + len(gap)
    body = info + gap
    head = b"BM" + struct.pack("<IHHI", 14 + len(body) + len(pixels), 0, 0, offset)
    return head + body + pixels


def rows(width, height, bpp, fill):
    pitch = (width * bpp + 31) // 32 * 4 if bpp != 32 else width * 4
    out = bytearray()
    for y in range(height):
        row = bytearray(fill(y, x) for x in range(pitch))
        out += row
    return bytes(out)


def grey_palette(n):
    return b"".join(bytes((i * 255 // max(n - 1, 1),) * 3 + (0,)) for i in range(n))


def make_bmp():
    src = source()
    t = "fuzz_bmp"
    out = {}

    def im(name, *opts, fmt="BMP3"):
        path = os.path.join(TMP, name)
        run(CONVERT, src, *opts, f"{fmt}:{path}")
        with open(path, "rb") as f:
            out[name] = f.read()

    im("im-24.bmp", "-type", "TrueColor")
    im("im-8.bmp", "-colors", "60", "-type", "Palette")
    im("im-4.bmp", "-colors", "12", "-type", "Palette")
    im("im-1.bmp", "-type", "Bilevel")
    im("im-32-alpha.bmp", "-alpha", "on", "-channel", "A", "-evaluate", "set", "60%",
       "+channel", "-type", "TrueColorAlpha")
    im("im-v5-24.bmp", "-type", "TrueColor", fmt="BMP")
    im("im-v5-32-bitfields.bmp", "-alpha", "on", "-type", "TrueColorAlpha", fmt="BMP")
    im("im-565.bmp", "-define", "bmp:subtype=RGB565", fmt="BMP")
    im("im-555.bmp", "-define", "bmp:subtype=RGB555", fmt="BMP")
    for name, data in out.items():
        put(t, name, data)

    w, h = 5, 3
    fill = lambda y, x: (x * 37 + y * 11) & 0xFF
    # Valid hand-made files of every depth.
    put(t, "hand-8.bmp", bmp(w, h, 8, rows(w, h, 8, fill), grey_palette(256)))
    put(t, "hand-32.bmp", bmp(w, h, 32, rows(w, h, 32, fill)))
    put(t, "hand-16.bmp", bmp(w, h, 16, rows(w, h, 16, fill)))
    put(t, "hand-4-odd-width.bmp", bmp(w, h, 4, rows(w, h, 4, fill), grey_palette(16)))
    put(t, "hand-16-bitfields-565.bmp",
        bmp(w, h, 16, rows(w, h, 16, fill), compression=3, masks=(0xF800, 0x07E0, 0x001F)))
    put(t, "hand-32-bitfields.bmp",
        bmp(w, h, 32, rows(w, h, 32, fill), compression=3, masks=(0xFF0000, 0xFF00, 0xFF)))
    put(t, "hand-header-108.bmp", bmp(w, h, 24, rows(w, h, 24, fill), header_size=108))
    put(t, "hand-header-124-bitfields.bmp",
        bmp(w, h, 32, rows(w, h, 32, fill), compression=3, masks=(0xFF0000, 0xFF00, 0xFF),
            header_size=124))
    # Colour map shorter than the indices: 16 entries, pixel 255.
    put(t, "short-map-pixel-255.bmp",
        bmp(w, h, 8, rows(w, h, 8, lambda y, x: 255), grey_palette(16)))
    # Bit-field masks: zero, all ones, overlapping, wider than the depth.
    for name, masks, bpp in [("zero", (0, 0, 0), 16), ("all-ones", (0xFFFFFFFF,) * 3, 16),
                             ("overlapping", (0xFFF0, 0x0FF0, 0x00FF), 16),
                             ("wider-than-16", (0xFF0000, 0xFF00, 0xFF), 16),
                             ("zero-32", (0, 0, 0), 32), ("all-ones-32", (0xFFFFFFFF,) * 3, 32),
                             ("high-bit", (0x80000000, 0x40000000, 0x20000000), 32)]:
        put(t, f"masks-{name}.bmp",
            bmp(w, h, bpp, rows(w, h, bpp, fill), compression=3, masks=masks))
    # Bit fields on a depth that has no masks.
    put(t, "bitfields-8.bmp", bmp(w, h, 8, rows(w, h, 8, fill), grey_palette(256), compression=3,
                                  masks=(1, 2, 3)))
    # Sizes.
    put(t, "zero-width.bmp", bmp(0, 3, 24))
    put(t, "zero-height.bmp", bmp(5, 0, 24))
    # Top-down rows: the reader takes them as such (not a fault here).
    put(t, "hand-top-down.bmp", bmp(5, -3, 24, rows(5, 3, 24, fill)))
    put(t, "negative-width.bmp", bmp(-5, 3, 24, rows(5, 3, 24, fill)))
    put(t, "row-overflow-32.bmp", bmp(0x40000000, 1, 32, b"\0" * 64))
    put(t, "size-overflow.bmp", bmp(0x10000, 0x10000, 24, b"\0" * 64))
    put(t, "width-max.bmp", bmp(0x7FFFFFFF, 1, 1, b"\0" * 64))
    # Headers.
    put(t, "core-header-12.bmp", b"BM" + struct.pack("<IHHI", 26, 0, 0, 26)
        + struct.pack("<IHHHH", 12, 1, 1, 1, 24) + b"\0\0\0\0")
    put(t, "header-size-16.bmp", bmp(w, h, 24, rows(w, h, 24, fill), header_size=16))
    put(t, "header-size-0.bmp", bmp(w, h, 24, rows(w, h, 24, fill), header_size=0))
    put(t, "header-size-huge.bmp", bmp(w, h, 24, rows(w, h, 24, fill))[:14]
        + struct.pack("<I", 0xFFFFFFF0) + b"\0" * 36)
    put(t, "offset-inside-header.bmp", bmp(w, h, 8, rows(w, h, 8, fill), grey_palette(256),
                                           offset=20))
    put(t, "offset-past-end.bmp", bmp(w, h, 8, rows(w, h, 8, fill), grey_palette(256),
                                      offset=0xFFFFFF00))
    put(t, "gap-2000.bmp", bmp(w, h, 8, bytes(2000 - 1024) + rows(w, h, 8, fill),
                               grey_palette(256) , offset=14 + 40 + 2000))
    put(t, "rle8.bmp", bmp(w, h, 8, b"\x02\x05\x00\x00\x00\x01", grey_palette(256),
                           compression=1))
    put(t, "depth-2.bmp", bmp(w, h, 2, rows(w, h, 2, fill), grey_palette(4)))
    put(t, "depth-0.bmp", bmp(w, h, 0, rows(w, h, 8, fill)))
    put(t, "short-rows.bmp", bmp(w, h, 24, rows(w, h, 24, fill)[:-7]))
    put(t, "short-map.bmp", bmp(w, h, 8, b"", grey_palette(256))[:14 + 40 + 100])
    put(t, "header-only.bmp", bmp(w, h, 24)[:20])
    put(t, "not-bm.bmp", b"MB" + bmp(w, h, 24, rows(w, h, 24, fill))[2:])
    return out


# ---------------------------------------------------------------- GIF / LZW

def lzw_encode(pixels, m):
    """A plain GIF LZW encoder (clear code, dictionary up to 4096, end code)."""
    clear, end = 1 << m, (1 << m) + 1
    codes = []
    width = m + 1

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, m + 1

    table, nxt, width = reset()
    codes.append((clear, width))
    cur = (pixels[0],)
    for p in pixels[1:]:
        s = cur + (p,)
        if s in table:
            cur = s
            continue
        codes.append((table[cur], width))
        if nxt < 4096:
            table[s] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        else:
            codes.append((clear, width))
            table, nxt, width = reset()
        cur = (p,)
    codes.append((table[cur], width))
    codes.append((end, width))
    return pack_codes(codes)


def pack_codes(codes):
    acc = bits = 0
    out = bytearray()
    for code, width in codes:
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data, size=255):
    out = bytearray()
    for i in range(0, len(data), size):
        chunk = data[i:i + size]
        out += bytes((len(chunk),)) + chunk
    return bytes(out + b"\0")


def gif_table(n):
    return b"".join(bytes(((i * 53) & 0xFF, (i * 97) & 0xFF, (i * 151) & 0xFF)) for i in range(n))


def gif(sw, sh, blocks, gct_code=1, gct=True, version=b"89a"):
    packed = (0x80 | 0x70 | gct_code) if gct else 0
    out = b"GIF" + version + struct.pack("<HHBBB", sw, sh, packed, 0, 0)
    if gct:
        out += gif_table(2 << gct_code)
    return out + b"".join(blocks)


def image(w, h, pixels=None, m=2, left=0, top=0, packed=0, lct_code=None, data=None):
    if lct_code is not None:
        packed |= 0x80 | lct_code
    out = b"\x2C" + struct.pack("<HHHHB", left, top, w, h, packed)
    if lct_code is not None:
        out += gif_table(2 << lct_code)
    if data is None:
        if pixels is None:
            pixels = [(x * 3 + y) % (1 << m) for y in range(h) for x in range(w)]
        data = lzw_encode(pixels, m)
    return out + bytes((m,)) + sub_blocks(data)


def gce(index=0, transparent=True, size=4, delay=10):
    return b"\x21\xF9" + bytes((size, 1 if transparent else 0)) + struct.pack("<H", delay) \
        + bytes((index, 0))


TRAILER = b"\x3B"


def make_gif():
    src = source(17, 9)
    t = "fuzz_gif"
    out = {}

    def im(name, *opts):
        path = os.path.join(TMP, name)
        run(CONVERT, src, *opts, path)
        with open(path, "rb") as f:
            out[name] = f.read()

    im("im-16.gif", "-colors", "16")
    im("im-256-interlaced.gif", "-colors", "256", "-interlace", "GIF")
    im("im-2.gif", "-type", "Bilevel")
    for name, data in out.items():
        put(t, name, data)
    put(t, "gifsicle-8.gif",
        tool_file("g8.gif", "gifsicle", "--colors", "8", os.path.join(TMP, "im-16.gif"), "-o"))

    w, h = 6, 5
    put(t, "hand-4x-transparent.gif", gif(w, h, [gce(3), image(w, h), TRAILER]))
    put(t, "hand-comment-app.gif", gif(w, h, [b"\x21\xFE" + sub_blocks(b"PAVATINTO 3.40"),
                                               b"\x21\xFF" + sub_blocks(b"NETSCAPE2.0\x01\x00\x00"
                                                                        , 11),
                                               image(w, h), TRAILER]))
    put(t, "hand-interlaced-h3.gif", gif(4, 3, [image(4, 3, packed=0x40), TRAILER]))
    put(t, "hand-local-table.gif", gif(w, h, [image(w, h, m=3, lct_code=2), TRAILER], gct=False))
    put(t, "hand-87a.gif", gif(w, h, [image(w, h), TRAILER], version=b"87a"))
    # Sizes.
    put(t, "screen-65535.gif", gif(65535, 65535, [image(w, h), TRAILER]))
    put(t, "frame-65535.gif", gif(w, h, [image(65535, 65535, data=b"\x04\x01\x02\x03"),
                                         TRAILER]))
    put(t, "frame-zero.gif", gif(w, h, [image(0, 0, data=b"\x04\x05"), TRAILER]))
    put(t, "frame-zero-width.gif", gif(w, h, [image(0, 5, data=b"\x04\x05"), TRAILER]))
    # Pixels and background past the colour table (4 entries, codes up to 7).
    put(t, "pixels-past-table.gif",
        gif(w, h, [image(w, h, pixels=[7] * (w * h), m=3), TRAILER], gct_code=1))
    put(t, "background-past-table.gif",
        gif(w, h, [image(w, h), TRAILER])[:11] + b"\xFF" + gif(w, h, [image(w, h), TRAILER])[12:])
    # Blocks.
    put(t, "two-images.gif", gif(w, h, [image(w, h), image(w, h), TRAILER]))
    put(t, "no-trailer.gif", gif(w, h, [image(w, h)]))
    put(t, "gce-size-5.gif", gif(w, h, [gce(size=5), image(w, h), TRAILER]))
    put(t, "app-length-10.gif", gif(w, h, [b"\x21\xFF\x0A" + b"NETSCAPE2." + b"\0", image(w, h),
                                           TRAILER]))
    put(t, "plain-text.gif", gif(w, h, [b"\x21\x01" + sub_blocks(bytes(12), 12) ,
                                        image(w, h), TRAILER]))
    put(t, "bad-label.gif", gif(w, h, [b"\x21\x42\x00", image(w, h), TRAILER]))
    put(t, "bad-block.gif", gif(w, h, [b"\x99", image(w, h), TRAILER]))
    put(t, "sub-block-past-end.gif", gif(w, h, [image(w, h)])[:-3] + b"\xFF\x01")
    put(t, "version-90a.gif", gif(w, h, [image(w, h), TRAILER], version=b"90a"))
    put(t, "gct-cut.gif", gif(w, h, [], gct_code=7)[:100])
    # LZW streams inside a file.
    for m in (0, 1, 12, 255):
        descriptor = image(w, h, data=b"")[:10]
        put(t, f"min-code-{m}.gif",
            gif(w, h, [descriptor + bytes((m,)) + sub_blocks(b"\x4c\x01\x00\xff"), TRAILER]))
    for name, data in lzw_streams().items():
        put(t, f"lzw-{name}.gif", gif(w, h, [image(w, h, m=2, data=data), TRAILER]))
    return out


def lzw_streams():
    """Hostile code streams for minimum code size 2 (clear 4, end 5)."""
    c = lambda *codes: pack_codes([(k, 3) for k in codes])
    s = {}
    s["first-not-clear"] = c(1, 2, 3, 5)
    s["clear-clear-clear"] = c(4, 4, 4, 1, 2, 5)
    s["code-above-next"] = c(4, 1, 7, 5)          # next free code is 6
    s["code-equal-next"] = c(4, 1, 6, 5)          # the KwKwK case
    s["end-right-after-clear"] = c(4, 5)
    s["clear-then-end-as-pixel"] = c(4, 4, 5, 1, 5)
    s["no-end-code"] = c(4, 1, 2, 3, 1)
    s["empty"] = b""
    # Never a clear code after the table is full: 4096 codes of 12 bits.
    pixels = [i % 4 for i in range(3000)]
    full = lzw_encode(pixels, 2)
    s["many-pixels"] = full
    # A full table with no clear code (deferred clear): build codes by hand.
    codes = [(4, 3)]
    width, nxt = 3, 6
    codes.append((0, width))
    for i in range(5000):
        codes.append(((i * 7) % 4, width))
        if nxt < 4096:
            nxt += 1
            if nxt >= (1 << width) and width < 12:
                width += 1
    codes.append((5, width))
    s["deferred-clear"] = pack_codes(codes)
    return s


def make_gif_lzw():
    t = "fuzz_gif_lzw"
    # Input layout of the target: minimum code size byte, then compacted data.
    for name, data in lzw_streams().items():
        put(t, name, b"\x02" + data)
    put(t, "m8-ramp", b"\x08" + lzw_encode(list(range(256)) * 4, 8))
    put(t, "m1-bits", b"\x01" + lzw_encode([i & 1 for i in range(200)], 1))
    put(t, "m11", b"\x0B" + lzw_encode([i % 2048 for i in range(3000)], 11))
    put(t, "m0", b"\x00" + b"\x01\x02\x03")
    put(t, "m12", b"\x0C" + b"\x00\x10\x00")


def make_splitter():
    t = "fuzz_splitter"
    w, h = 8, 6
    put(t, "two-frames.gif", gif(w, h, [gce(1), image(w, h), image(4, 3, left=4, top=3),
                                        TRAILER]))
    put(t, "one-by-one-skipped.gif", gif(w, h, [image(w, h), image(1, 1), image(w, h, m=3,
                                                                                lct_code=2),
                                                TRAILER]))
    put(t, "frame-outside-screen.gif", gif(w, h, [image(6, 6, left=5, top=4), TRAILER]))
    put(t, "frame-at-65535.gif", gif(w, h, [image(4, 4, left=65535, top=65535), TRAILER]))
    put(t, "interlaced-frames.gif", gif(w, h, [image(w, h, packed=0x40), image(3, 5, left=2,
                                                                               packed=0x40),
                                               TRAILER]))
    put(t, "no-frames.gif", gif(w, h, [TRAILER]))
    put(t, "screen-zero.gif", gif(0, 0, [image(2, 2), TRAILER]))
    tiny = image(2, 2)
    put(t, "thousand-frames.gif", gif(4, 4, [tiny] * 1000 + [TRAILER]))
    put(t, "gce-size-9.gif", gif(w, h, [gce(size=9), image(w, h), TRAILER]))
    put(t, "bad-label.gif", gif(w, h, [image(w, h), b"\x21\x02\x00", TRAILER]))
    put(t, "not-gif.gif", b"GIT89a" + bytes(20))
    # An animation made by gifsicle from three pictures.
    frames = []
    for i, colour in enumerate(("red", "green", "blue")):
        p = os.path.join(TMP, f"f{i}.gif")
        run(CONVERT, "-size", "9x7", f"xc:{colour}", "-fill", "white", "-draw",
            f"point {i} {i}", p)
        frames.append(p)
    put(t, "gifsicle-anim.gif", tool_file("anim.gif", "gifsicle", "--loopcount=0", "--delay",
                                          "5", *frames, "-O2", "-o"))


# ---------------------------------------------------------------- PNG

def make_png():
    src = source(11, 6)
    t = "fuzz_png"

    def im(name, *opts):
        path = os.path.join(TMP, name)
        # -strip: no time chunks, so the files come out the same every run.
        run(CONVERT, src, "-strip", *opts, path)
        with open(path, "rb") as f:
            put(t, name.split(":")[-1], f.read())

    im("PNG8:pal8.png", "-colors", "100")
    im("pal4.png", "-colors", "12", "-define", "png:bit-depth=4", "-define", "png:color-type=3")
    im("pal2.png", "-colors", "4", "-define", "png:bit-depth=2", "-define", "png:color-type=3")
    im("pal1.png", "-colors", "2", "-define", "png:bit-depth=1", "-define", "png:color-type=3")
    for d in (1, 2, 4, 8, 16):
        im(f"grey{d}.png", "-colorspace", "Gray", "-define", f"png:bit-depth={d}",
           "-define", "png:color-type=0")
    im("greyalpha8.png", "-colorspace", "Gray", "-alpha", "on", "-channel", "A", "-evaluate",
       "set", "50%", "+channel", "-define", "png:color-type=4")
    im("PNG24:rgb8.png")
    im("PNG48:rgb16.png")
    im("PNG32:rgba8.png", "-alpha", "on", "-channel", "A", "-evaluate", "set", "40%", "+channel")
    im("PNG64:rgba16.png", "-alpha", "on")
    im("PNG24:rgb8-interlaced.png", "-interlace", "PNG")
    im("PNG8:pal8-trns.png", "-colors", "5", "-transparent", "black")
    # A header declaring 65535 x 65535 with the rest of a small file.
    with open(os.path.join(CORPUS, t, "rgb8.png"), "rb") as f:
        png = bytearray(f.read())
    big = bytearray(png)
    big[16:24] = struct.pack(">II", 65535, 65535)
    import zlib
    big[29:33] = struct.pack(">I", zlib.crc32(bytes(big[12:29])))
    put(t, "ihdr-65535.png", bytes(big))
    put(t, "cut.png", bytes(png[: len(png) // 2]))


# ---------------------------------------------------------------- JPEG

def segments(jpg):
    """Splits a JPEG into (marker, body) pairs; entropy data stays with its SOS."""
    out = [(0xD8, b"")]
    i = 2
    while i < len(jpg):
        assert jpg[i] == 0xFF
        m = jpg[i + 1]
        if m == 0xD9:
            out.append((m, b""))
            break
        n = struct.unpack(">H", jpg[i + 2:i + 4])[0]
        body = jpg[i + 4:i + 2 + n]
        i += 2 + n
        if m == 0xDA:
            j = i
            while not (jpg[j] == 0xFF and jpg[j + 1] not in (0x00,) and
                       not 0xD0 <= jpg[j + 1] <= 0xD7):
                j += 1
            body = (body, jpg[i:j])
            i = j
        out.append((m, body))
    return out


def join(segs):
    out = bytearray()
    for m, body in segs:
        out += bytes((0xFF, m))
        if m in (0xD8, 0xD9):
            continue
        if m == 0xDA:
            head, data = body
            out += struct.pack(">H", len(head) + 2) + head + data
        else:
            out += struct.pack(">H", len(body) + 2) + body
    return bytes(out)


def make_jpeg():
    t = "fuzz_jpeg"
    src = source(19, 13)
    grey = os.path.join(TMP, "grey.pgm")
    run(CONVERT, src, "-colorspace", "Gray", grey)
    files = {}

    def cj(name, *opts, inp=src):
        out = os.path.join(TMP, name)
        run("cjpeg", *opts, "-outfile", out, inp)
        with open(out, "rb") as f:
            files[name] = f.read()

    cj("baseline-420.jpg")
    cj("baseline-444.jpg", "-sample", "1x1")
    cj("baseline-422.jpg", "-sample", "2x1")
    cj("baseline-411-restart.jpg", "-sample", "4x1", "-restart", "1B")
    cj("baseline-restart-16.jpg", "-sample", "1x1", "-restart", "1B", inp=source(64, 16))
    cj("grey.jpg", inp=grey)
    cj("progressive-420.jpg", "-progressive")
    cj("progressive-grey.jpg", "-progressive", inp=grey)
    cj("progressive-restart.jpg", "-progressive", "-restart", "1B")
    cj("optimized-rgb.jpg", "-rgb", "-optimize")
    cj("arithmetic.jpg", "-arithmetic")
    cmyk = os.path.join(TMP, "cmyk.jpg")
    run(CONVERT, src, "-colorspace", "CMYK", cmyk)
    with open(cmyk, "rb") as f:
        files["im-cmyk.jpg"] = f.read()
    for name, data in files.items():
        put(t, name, data)

    base = segments(files["baseline-444.jpg"])
    prog = segments(files["progressive-grey.jpg"])
    rst = files["baseline-restart-16.jpg"]

    def edit(segs, marker, fn, nth=0):
        out, k = [], 0
        for m, body in segs:
            if m == marker:
                if k == nth:
                    body = fn(body)
                k += 1
            out.append((m, body))
        return join(out)

    def sof_edit(fn):
        return edit(base, 0xC0, lambda b: bytes(fn(bytearray(b))))

    def set_at(i, v):
        def f(b):
            b[i] = v
            return b
        return f

    # Frame header: duplicate ids, sampling 0 and 5, quantisation table 4, sizes.
    put(t, "sof-duplicate-ids.jpg", sof_edit(lambda b: (b.__setitem__(9, b[6]), b)[1]))
    put(t, "sof-sampling-0.jpg", sof_edit(set_at(7, 0x00)))
    put(t, "sof-sampling-5.jpg", sof_edit(set_at(7, 0x51)))
    put(t, "sof-sampling-44.jpg", sof_edit(set_at(7, 0x44)))
    put(t, "sof-qtable-4.jpg", sof_edit(set_at(8, 4)))
    put(t, "sof-height-0.jpg", sof_edit(lambda b: (b.__setitem__(slice(1, 3), b"\0\0"), b)[1]))
    put(t, "sof-65500.jpg", sof_edit(lambda b: (b.__setitem__(slice(1, 5), b"\xFF\xDC\xFF\xDC"),
                                                b)[1]))
    put(t, "sof-65535.jpg", sof_edit(lambda b: (b.__setitem__(slice(1, 5), b"\xFF\xFF\xFF\xFF"),
                                                b)[1]))
    put(t, "sof-precision-12.jpg", sof_edit(set_at(0, 12)))
    # Quantisation tables with zero entries.
    put(t, "dqt-zero.jpg", edit(base, 0xDB, lambda b: b[:1] + bytes(64) + b[65:]))
    # Huffman tables: over-subscribed code lengths, more than 256 symbols.
    put(t, "dht-oversubscribed.jpg",
        edit(base, 0xC4, lambda b: b[:1] + bytes((3, 5)) + b[3:]))
    put(t, "dht-counts-300.jpg", edit(base, 0xC4, lambda b: b[:1] + bytes((0xFF,) * 16) + b[17:]))
    put(t, "dht-index-5.jpg", edit(base, 0xC4, lambda b: bytes((5,)) + b[1:]))
    # A scan naming a table no DHT defined (cjpeg defines 0 and 1).
    put(t, "sos-undefined-table.jpg",
        edit(base, 0xDA, lambda b: (bytes(b[0][:2]) + b"\x33" + bytes(b[0][3:]), b[1])))
    put(t, "sos-table-7.jpg",
        edit(base, 0xDA, lambda b: (bytes(b[0][:2]) + b"\x77" + bytes(b[0][3:]), b[1])))
    put(t, "sos-unknown-component.jpg",
        edit(base, 0xDA, lambda b: (bytes(b[0][:1]) + b"\x09" + bytes(b[0][2:]), b[1])))
    # Progressive parameters out of range; a refinement scan before its first scan.
    scans = [i for i, (m, _) in enumerate(prog) if m == 0xDA]

    def prog_edit(k, fn):
        segs = list(prog)
        m, (head, data) = segs[scans[k]]
        segs[scans[k]] = (m, (bytes(fn(bytearray(head))), data))
        return join(segs)

    n = prog[scans[0]][1][0][0]
    put(t, "prog-se-before-ss.jpg", prog_edit(1, lambda h: (h.__setitem__(1 + 2 * n, 9),
                                                           h.__setitem__(2 + 2 * n, 3), h)[2]))
    put(t, "prog-al-14.jpg", prog_edit(0, lambda h: (h.__setitem__(3 + 2 * n, 0x0E), h)[1]))
    put(t, "prog-ah-wrong.jpg", prog_edit(1, lambda h: (h.__setitem__(3 + 2 * n, 0x51), h)[1]))
    put(t, "prog-se-64.jpg", prog_edit(1, lambda h: (h.__setitem__(2 + 2 * n, 64), h)[1]))
    # The first AC scan turned into a refinement (Ah = Al + 1) of bits never sent.
    put(t, "prog-refinement-first.jpg",
        prog_edit(1, lambda h: (h.__setitem__(3 + 2 * n, ((h[3 + 2 * n] & 15) + 1) << 4
                                               | (h[3 + 2 * n] & 15)), h)[1]))
    # Very many tiny scans: the DC refinement scan repeated.
    dc_ref = [i for i in scans if prog[i][1][0][1 + 2 * n] == 0 and prog[i][1][0][3 + 2 * n] >> 4]
    if dc_ref:
        segs = list(prog)
        segs[dc_ref[0]:dc_ref[0]] = [segs[dc_ref[0]]] * 1000
        put(t, "prog-1000-scans.jpg", join(segs))
    # Endless tiny scans over a flat picture: one AC refinement scan (a few
    # bytes of end-of-band runs) repeated 200 times.
    flat = os.path.join(TMP, "flat.pgm")
    run(CONVERT, "-size", "128x128", "xc:gray50", flat)
    script = os.path.join(TMP, "scans.txt")
    with open(script, "w") as f:
        f.write("0: 0 0 0 1;\n0: 1 63 0 1;\n0: 0 0 1 0;\n0: 1 63 1 0;\n")
    out = os.path.join(TMP, "flat.jpg")
    run("cjpeg", "-scans", script, "-outfile", out, flat)
    with open(out, "rb") as f:
        segs = segments(f.read())
    last = [i for i, (m, _) in enumerate(segs) if m == 0xDA][-1]
    segs[last:last] = [segs[last]] * 200
    put(t, "prog-200-tiny-scans.jpg", join(segs))
    # Restart markers: missing, out of order, unexpected.
    rsts = [i for i in range(len(rst) - 1) if rst[i] == 0xFF and 0xD0 <= rst[i + 1] <= 0xD7]
    if len(rsts) > 3:
        b = bytearray(rst)
        b[rsts[1] + 1], b[rsts[2] + 1] = b[rsts[2] + 1], b[rsts[1] + 1]
        put(t, "restart-swapped.jpg", bytes(b))
        put(t, "restart-missing.jpg", rst[:rsts[1]] + rst[rsts[1] + 2:])
        b = bytearray(rst)
        b[rsts[1] + 1] = 0xD5
        put(t, "restart-wrong-number.jpg", bytes(b))
    d = files["baseline-444.jpg"]
    sos = d.index(b"\xFF\xDA")
    data_at = sos + 2 + struct.unpack(">H", d[sos + 2:sos + 4])[0]
    put(t, "restart-unexpected.jpg", d[:data_at + 5] + b"\xFF\xD0" + d[data_at + 5:])
    put(t, "no-eoi.jpg", d[:-2])
    put(t, "trailing-garbage.jpg", d[:-2] + b"garbage" + d[-2:])
    put(t, "two-soi.jpg", d[:2] + d)
    put(t, "not-jpeg.jpg", b"\xFF\xD9" + d[2:])
    put(t, "jfif-v2.jpg", d.replace(b"JFIF\x00\x01", b"JFIF\x00\x02", 1))
    put(t, "dri-length-5.jpg", d[:2] + b"\xFF\xDD\x00\x05\x00\x01\x00" + d[2:])
    put(t, "com-past-end.jpg", d[:2] + b"\xFF\xFE\xFF\xFFcomment")


# ---------------------------------------------------------------- clipboard, palette

def make_clipboard():
    t = "fuzz_clipboard"
    bmps = make_bmp()
    for name, data in bmps.items():
        put(t, name.replace(".bmp", ".dib"), data[14:])
    w, h = 5, 3
    fill = lambda y, x: (x * 29 + y * 7) & 0xFF
    dib = lambda *a, **k: bmp(*a, **k)[14:]
    put(t, "hand-8-clrused-16.dib",
        struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, 0, 0, 0, 16, 0) + grey_palette(16)
        + rows(w, h, 8, fill))
    put(t, "hand-1.dib", dib(w, h, 1, rows(w, h, 1, fill), grey_palette(2)))
    put(t, "hand-4.dib", dib(w, h, 4, rows(w, h, 4, fill), grey_palette(16)))
    put(t, "hand-16-bitfields.dib", dib(w, h, 16, rows(w, h, 16, fill), compression=3,
                                        masks=(0xF800, 0x07E0, 0x1F)))
    put(t, "hand-32.dib", dib(w, h, 32, rows(w, h, 32, fill)))
    # Header sizes that disagree with the data.
    put(t, "height-larger-than-data.dib", dib(w, 300, 24, rows(w, h, 24, fill)))
    put(t, "width-larger-than-data.dib", dib(4000, h, 24, rows(w, h, 24, fill)))
    put(t, "clrused-1000.dib", struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, 0, 0, 0, 1000, 0)
        + grey_palette(16) + rows(w, h, 8, fill))
    put(t, "header-only.dib", dib(w, h, 8)[:40])
    put(t, "header-short.dib", dib(w, h, 8)[:20])
    put(t, "header-108.dib", dib(w, h, 24, rows(w, h, 24, fill), header_size=108))
    put(t, "bitfields-8.dib", dib(w, h, 8, rows(w, h, 8, fill), grey_palette(256), compression=3,
                                  masks=(1, 2, 3)))
    put(t, "bitfields-24.dib", dib(w, h, 24, rows(w, h, 24, fill), compression=3,
                                   masks=(0xFF0000, 0xFF00, 0xFF)))
    put(t, "negative-height.dib", dib(w, -h, 24, rows(w, h, 24, fill)))
    put(t, "size-overflow.dib", dib(0x10000, 0x10000, 32, b"\0" * 64))
    put(t, "zero-size.dib", dib(0, 0, 24))
    put(t, "empty.dib", b"")


def make_palette():
    t = "fuzz_palette"
    ramp = bytes((i * 7) & 0xFF for i in range(768))
    put(t, "ramp-768.act", ramp)
    put(t, "empty.act", b"")
    put(t, "767.act", ramp[:767])
    put(t, "769.act", ramp + b"\x01")
    put(t, "all-black.act", bytes(768))
    put(t, "16-colours.act", ramp[:48] + bytes(720))
    put(t, "last-black-001.act", ramp[:45] + b"\0\0\1" + bytes(720))
    put(t, "black-in-middle.act", ramp[:24] + bytes(3) + ramp[27:48] + bytes(720))


# The hostile seeds double as fixtures of tests/malformed: every seed whose
# name does not mark it as a valid file made by a tool or by hand.
MALFORMED = os.path.join(ROOT, "tests", "data", "malformed")
READER_OF = {"fuzz_bmp": "bmp", "fuzz_gif": "gif", "fuzz_clipboard": "clipboard",
             "fuzz_palette": "palette", "fuzz_jpeg": "jpeg", "fuzz_png": "png",
             "fuzz_splitter": "splitter"}
# Valid files cut at every byte by the truncation tests.
CUT = {"fuzz_bmp": ["hand-4-odd-width.bmp", "hand-16-bitfields-565.bmp"],
       "fuzz_gif": ["hand-comment-app.gif", "hand-local-table.gif"],
       "fuzz_clipboard": ["hand-8-clrused-16.dib", "hand-32.dib"],
       "fuzz_palette": ["ramp-768.act"],
       "fuzz_jpeg": ["progressive-grey.jpg", "baseline-411-restart.jpg"],
       "fuzz_png": ["pal4.png", "rgba8.png"],
       "fuzz_splitter": ["two-frames.gif"]}
VALID_PREFIXES = ("im-", "hand-", "gifsicle-", "baseline-", "progressive-", "grey", "pal",
                  "rgb", "optimized-", "ramp-", "two-frames", "interlaced-frames")


def copy_malformed():
    for target, reader in READER_OF.items():
        src = os.path.join(CORPUS, target)
        if not os.path.isdir(src):
            continue
        dst = os.path.join(MALFORMED, reader)
        os.makedirs(dst, exist_ok=True)
        for name in sorted(os.listdir(src)):
            if not name.startswith(VALID_PREFIXES):
                shutil.copy(os.path.join(src, name), os.path.join(dst, name))
        for name in CUT.get(target, []):
            shutil.copy(os.path.join(src, name), os.path.join(dst, "valid-" + name))


def main():
    # Only the corpora made here are replaced; other targets keep theirs.
    for target in list(READER_OF) + ["fuzz_gif_lzw"]:
        shutil.rmtree(os.path.join(CORPUS, target), ignore_errors=True)
        if target in READER_OF:
            shutil.rmtree(os.path.join(MALFORMED, READER_OF[target]), ignore_errors=True)
    make_bmp()
    make_gif()
    make_gif_lzw()
    make_splitter()
    make_png()
    make_jpeg()
    make_clipboard()
    make_palette()
    copy_malformed()
    shutil.rmtree(TMP)
    for t in sorted(list(READER_OF) + ["fuzz_gif_lzw"]):
        files = os.listdir(os.path.join(CORPUS, t))
        size = sum(os.path.getsize(os.path.join(CORPUS, t, f)) for f in files)
        print(f"{t}: {len(files)} files, {size} bytes")


if __name__ == "__main__":
    main()
