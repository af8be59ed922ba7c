#!/usr/bin/env bash
# Makes the PNG fixtures with ImageMagick 6 (/usr/bin/convert), and
# ImageMagick's own decoding of each as raw RGBA with 16 bits per sample,
# most significant byte first (<name>.rgba). Run from this folder.
# colours.ppm: 7 x 3, 21 colours; bits.pbm: 11 x 3, black and white.
set -euo pipefail
C=/usr/bin/convert
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
# 16-bit sources whose samples are not multiples of 257, so that taking the
# high byte and rounding to 8 bits differ.
$C -size 7x3 -depth 16 gradient:'#0123456789ab'-'#fedcba987654' $T/rgb16.png
$C -size 7x3 -depth 16 gradient:'#012301230123'-'#fedcfedcfedc' -colorspace Gray $T/grey16.png
# Alpha falling from opaque on the left to transparent on the right.
$C -size 3x7 -depth 16 gradient:'#ffffffffffff'-'#000000000000' -rotate 270 -alpha off $T/alpha16.png
$C colours.ppm $T/alpha16.png -compose CopyOpacity -composite $T/rgba8.png
$C $T/rgb16.png $T/alpha16.png -compose CopyOpacity -composite -depth 16 $T/rgba16.png
$C $T/grey16.png $T/alpha16.png -compose CopyOpacity -composite -depth 16 $T/ga16.png
# 10 x 9: Adam7 passes of every kind.
$C -size 10x9 gradient:'#ff0000'-'#0000ff' \( -size 9x10 gradient:'#00ff00'-'#000000' -rotate 90 \) \
  -compose plus -composite $T/big.png
$C -size 9x10 gradient:'#ffffffffffff'-'#000000000000' -rotate 90 -alpha off $T/bigalpha.png
$C $T/big.png -colorspace Gray $T/bigalpha.png -compose CopyOpacity -composite $T/bigga.png

ct() { echo "-strip -define png:color-type=$1 -define png:bit-depth=$2"; }
$C bits.pbm $(ct 0 1) grey1.png
$C -size 7x3 gradient: -colorspace Gray -depth 2 $(ct 0 2) grey2.png
$C -size 7x3 gradient: -colorspace Gray -depth 4 $(ct 0 4) grey4.png
$C $T/grey16.png -depth 8 $(ct 0 8) grey8.png
$C $T/grey16.png $(ct 0 16) grey16.png
$C $T/ga16.png -depth 8 $(ct 4 8) greyalpha8.png
$C $T/ga16.png $(ct 4 16) greyalpha16.png
$C colours.ppm $(ct 2 8) rgb8.png
$C $T/rgb16.png $(ct 2 16) rgb16.png
$C $T/rgba8.png $(ct 6 8) rgba8.png
$C $T/rgba16.png $(ct 6 16) rgba16.png
$C bits.pbm -type palette $(ct 3 1) pal1.png
$C colours.ppm -colors 4 $(ct 3 2) pal2.png
$C colours.ppm -colors 16 $(ct 3 4) pal4.png
$C colours.ppm $(ct 3 8) pal8.png
# A palette image with a transparent entry (tRNS): its colours are read as they are.
$C colours.ppm -strip -transparent '#ff0000' PNG8:paltrns.png
$C $T/big.png -interlace PNG $(ct 2 8) adam7rgb.png
$C $T/big.png -colors 16 -interlace PNG $(ct 3 4) adam7pal4.png
$C $T/bigga.png -depth 8 -interlace PNG $(ct 4 8) adam7greyalpha.png

for f in *.png; do
  $C "$f" -depth 16 -endian MSB rgba:"${f%.png}.rgba"
done
