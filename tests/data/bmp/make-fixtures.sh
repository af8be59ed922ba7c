#!/usr/bin/env bash
# Makes the BMP fixtures with ImageMagick 6 (/usr/bin/convert) from the two
# text pictures beside this script, and ImageMagick's own decoding of each as
# a binary PPM (<name>.ppm, alpha dropped). Run from this folder.
set -euo pipefail
C=/usr/bin/convert
# colours.ppm: 7 x 3, 21 colours. bits.pbm: 11 x 3, black and white.
$C bits.pbm -type palette -compress none BMP3:pal1.bmp             # 1 bit, 40-byte header
$C colours.ppm -colors 16 -type palette -compress none BMP3:pal4.bmp  # 4 bits, odd width
$C colours.ppm -type palette -compress none BMP3:pal8.bmp          # 8 bits, 256-entry map
$C colours.ppm -type palette BMP3:rle8.bmp                         # 8 bits, RLE8 (refused)
$C colours.ppm BMP3:rgb24.bmp                                      # 24 bits, 40-byte header
$C colours.ppm -intent Undefined BMP:rgb24v4.bmp                   # 24 bits, 108-byte header
$C colours.ppm -intent Undefined -define bmp:subtype=RGB555 BMP:rgb555v4.bmp  # 108, bit fields
$C colours.ppm -define bmp:subtype=RGB565 BMP:rgb565v5.bmp         # 124-byte header, bit fields
# 32 bits with a varying alpha: without masks (40-byte header) and with them (124 bytes).
$C colours.ppm \( -size 7x3 gradient:white-black \) -compose CopyOpacity -composite \
  -define bmp3:alpha=true BMP3:rgba32.bmp
$C colours.ppm \( -size 7x3 gradient:white-black \) -compose CopyOpacity -composite \
  BMP:rgba32v5.bmp
$C colours.ppm BMP2:core12.bmp                                     # 12-byte core header (refused)
for f in pal1 pal4 pal8 rgb24 rgb24v4 rgb555v4 rgb565v5 rgba32 rgba32v5; do
  $C $f.bmp -alpha off -depth 8 ppm:$f.ppm
done
