#!/usr/bin/env bash
# Checks ReadJpegFile against djpeg -dct int (libjpeg-turbo) byte for byte on
# real photographs: the wallpapers in /usr/share/backgrounds as they are, and
# re-encoded by cjpeg as progressive, with restart intervals, optimised
# tables, greyscale and 4:4:4 / 4:2:2 / 4:2:0 sampling, at odd sizes too.
# Vertical-only 1 x 2 components are replicated here where djpeg smooths them,
# so that sampling is left out (the unit tests check it by its rule).
# Usage: tests/jpeg/oracle.sh [build-dir]   (needs bench/jpeg_decode_tool built)
set -uo pipefail
BUILD=${1:-build}
TOOL=$BUILD/bench/jpeg_decode_tool
[ -x "$TOOL" ] || { echo "missing $TOOL (build target jpeg_decode_tool)"; exit 2; }
command -v djpeg >/dev/null && command -v cjpeg >/dev/null || { echo "djpeg/cjpeg missing"; exit 2; }
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
pass=0 fail=0
check() {  # file label
  djpeg -dct int -rgb -outfile "$W/d.ppm" "$1" 2>/dev/null
  if ! "$TOOL" "$1" "$W/o.ppm" 2>"$W/msg"; then
    echo "FAIL (no picture: $(tr '\n' ' ' <"$W/msg")) $2"; fail=$((fail + 1)); return
  fi
  if cmp -s "$W/d.ppm" "$W/o.ppm"; then pass=$((pass + 1)); else echo "FAIL (differs) $2"; fail=$((fail + 1)); fi
}
mapfile -t photos < <(find /usr/share/backgrounds -iname '*.jpg' | sort)
[ ${#photos[@]} -gt 0 ] || { echo "no photographs in /usr/share/backgrounds"; exit 2; }
for p in "${photos[@]}"; do check "$p" "$(basename "$p")"; done
printf '0;\n1;\n2;\n' >"$W/seq.scans"  # one sequential scan per component
# Re-encodings of a few photographs, one full size and the others cut to odd sizes.
n=0
for p in "${photos[@]:0:6}"; do
  n=$((n + 1))
  if [ $n -eq 1 ]; then djpeg -outfile "$W/src.ppm" "$p"
  else djpeg -scale 1/4 "$p" | convert - -crop "$((301 + n * 37))x$((203 + n * 11))+3+5" +repage ppm:"$W/src.ppm"; fi
  b=$(basename "$p" .jpg)
  for v in "-progressive" "-restart 1" "-restart 3B" "-optimize" "-grayscale" "-sample 2x1" \
           "-sample 1x1" "-sample 2x2" "-progressive -sample 1x1" "-progressive -grayscale" \
           "-quality 100" "-quality 10 -progressive -restart 2" "-sample 4x1" "-sample 2x1 -restart 1 -optimize" \
           "-scans $W/seq.scans -restart 2B"; do
    # shellcheck disable=SC2086
    cjpeg $v -outfile "$W/v.jpg" "$W/src.ppm" 2>/dev/null || continue
    check "$W/v.jpg" "$b cjpeg $v"
  done
done
echo "oracle: $pass identical, $fail different"
[ $fail -eq 0 ]
