#!/usr/bin/env bash
# Makes the JPEG fixtures with cjpeg (libjpeg-turbo) and ImageMagick 6
# (/usr/bin/convert) from rose37.ppm (a 37 x 29 crop of ImageMagick's rose:
# picture), and djpeg -dct int's decoding of each as a binary PPM
# (<name>.ppm). Run from this folder. A few files are patched afterwards
# (python3); each patch is described where it is made.
set -euo pipefail
C=/usr/bin/convert
$C rose: -crop 37x29+10+8 +repage ppm:rose37.ppm
$C rose37.ppm -crop 2x24+5+2 +repage ppm:w2.ppm     # 4:2:0 of width 2: chroma replicated
$C rose37.ppm -crop 16x20+9+4 +repage ppm:w16.ppm   # 4:2:0 of width 16: smooth doubling
cjpeg -quality 85 -outfile baseline.jpg rose37.ppm                 # 4:2:0, JFIF
cjpeg -quality 85 -progressive -outfile progressive.jpg rose37.ppm
cjpeg -quality 85 -optimize -sample 1x1 -outfile optimized.jpg rose37.ppm
cjpeg -quality 85 -restart 1B -sample 2x1 -outfile restart.jpg rose37.ppm  # DRI 1 MCU
cjpeg -quality 85 -grayscale -outfile grey.jpg rose37.ppm
cjpeg -quality 85 -grayscale -progressive -outfile grey_progressive.jpg rose37.ppm
cjpeg -quality 85 -outfile w2_420.jpg w2.ppm
cjpeg -quality 85 -outfile w16_420.jpg w16.ppm
cjpeg -quality 85 -sample 4x1 -outfile f41.jpg rose37.ppm          # chroma repeated 4 across
cjpeg -quality 85 -sample 1x2 -outfile v12.jpg rose37.ppm          # vertical-only 1 x 2
cjpeg -quality 85 -rgb -outfile rgb_adobe.jpg rose37.ppm           # RGB, Adobe transform 0
cjpeg -quality 85 -arithmetic -outfile arith.jpg rose37.ppm        # SOF9
printf '0;\n1;\n2;\n' >seq.scans                                  # one sequential scan per component
cjpeg -quality 85 -scans seq.scans -restart 2B -outfile multiscan.jpg rose37.ppm
rm -f seq.scans
cjpeg -quality 85 -sample 3x1 -outfile f31_21.jpg rose37.ppm       # patched below
# Four components with Adobe APP14: ImageMagick writes CMYK as YCCK (transform
# 2), inverted as Adobe files are, so its K of 0 is stored as 255 (quality
# 100 keeps that plane exact); with K = 255 djpeg's CMYK-to-RGB output is the
# plain samples, which is what the rules here give.
$C rose37.ppm -colorspace CMYK -channel K -evaluate set 0 +channel -quality 100 \
  -sampling-factor 1x1 ycck.jpg
rm -f w2.ppm w16.ppm
python3 - <<'PY'
def segments(b):
    """(marker, offset of 0xFF) of each marker segment up to SOS."""
    i, out = 2, []
    while i < len(b):
        m = b[i + 1]
        out.append((m, i))
        if m == 0xDA:
            break
        i += 2 + (b[i + 2] << 8 | b[i + 3])
    return out

# rgb_plain.jpg: rgb_adobe.jpg without its APP14 segment: identifiers
# 'R', 'G', 'B' alone say RGB.
b = bytearray(open('rgb_adobe.jpg', 'rb').read())
for m, i in segments(b):
    if m == 0xEE:
        n = 2 + (b[i + 2] << 8 | b[i + 3])
        del b[i:i + n]
        break
else:
    raise SystemExit('no APP14 in rgb_adobe.jpg')
open('rgb_plain.jpg', 'wb').write(b)

# f31_21.jpg: maximum factors 3 x 1 with the second component made 2 x 1,
# which no upsampling fits (the scan is never decoded).
b = bytearray(open('f31_21.jpg', 'rb').read())
i = [i for m, i in segments(b) if m == 0xC0][0]
assert b[i + 11] == 0x31 and b[i + 14] == 0x11
b[i + 14] = 0x21
open('f31_21.jpg', 'wb').write(b)

# cmyk.jpg: ycck.jpg with the Adobe transform byte set to 0 (CMYK): the same
# component samples, taken as C, M, Y, K.
b = bytearray(open('ycck.jpg', 'rb').read())
i = [i for m, i in segments(b) if m == 0xEE][0]
assert b[i + 4:i + 9] == b'Adobe' and b[i + 4 + 11] == 2
b[i + 4 + 11] = 0
open('cmyk.jpg', 'wb').write(b)
PY
for f in baseline progressive optimized restart grey grey_progressive w2_420 w16_420 f41 \
         rgb_adobe rgb_plain cmyk ycck multiscan; do
  case $f in cmyk | ycck) djpeg -dct int -outfile $f.ppm $f.jpg ;;
    *) djpeg -dct int -rgb -outfile $f.ppm $f.jpg ;; esac
done
# Vertical-only 1 x 2 is replicated, which is djpeg's plain upsampling.
djpeg -dct int -nosmooth -rgb -outfile v12.ppm v12.jpg
