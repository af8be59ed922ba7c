#!/usr/bin/env bash
# Times ReadJpegFile (through bench/jpeg_decode_tool, writing a PPM to
# /dev/null) beside djpeg -dct int (writing a PPM to /dev/null) on the same
# files in the same run: RUNS alternating runs each, medians of the whole
# processes' wall-clock times (to 0.1 ms), and the ratio ours / djpeg. Where
# bench/turbo_decode_tool was built (libturbojpeg0-dev), libjpeg-turbo
# decoding into a whole picture like ours is timed too, with the ratio
# ours / turbo: djpeg keeps a few rows only, and the columns beside it show
# what holding the picture costs. With FORMAT=bmp every tool writes a 24-bit
# BMP instead (djpeg -bmp, which holds the picture to write it bottom-up):
# the file this program's own pictures are, written without reordering; the
# pixels of ours are first checked against djpeg's. Pin
# both to the same CPUs (taskset -c 8-9 bash bench/jpeg_bench.sh ...); the
# tool links the C++ runtime statically, so start-up compares with djpeg's.
# Default files: the JPEG wallpapers of /usr/share/backgrounds of at least
# 2 megapixels, plus baseline and progressive 4:2:0 and baseline 4:4:4
# re-encodings of the largest one.
# Usage: [FORMAT=bmp] bench/jpeg_bench.sh [build-dir] [files...]   (RUNS=7 by default)
set -euo pipefail
BUILD=${1:-build}
shift || true
TOOL=$BUILD/bench/jpeg_decode_tool
TURBO=$BUILD/bench/turbo_decode_tool
[ -x "$TURBO" ] || TURBO=
RUNS=${RUNS:-7}
FLAG=()
case ${FORMAT:-ppm} in
  ppm) ;;
  bmp) FLAG=(-bmp) ;;
  *) echo "FORMAT must be ppm or bmp"; exit 2 ;;
esac
[ -x "$TOOL" ] || { echo "missing $TOOL (build target jpeg_decode_tool)"; exit 2; }
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  while read -r f; do
    read -r w h < <(identify -format '%w %h\n' "$f" 2>/dev/null || echo 0 0)
    if [ $((w * h)) -ge 2000000 ]; then files+=("$f"); fi
  done < <(find /usr/share/backgrounds -iname '*.jpg' | sort)
  big=$(ls -S "${files[@]}" | head -1)
  djpeg -outfile "$W/big.ppm" "$big"
  cjpeg -quality 90 -outfile "$W/baseline-420.jpg" "$W/big.ppm"
  cjpeg -quality 90 -progressive -outfile "$W/progressive-420.jpg" "$W/big.ppm"
  cjpeg -quality 90 -sample 1x1 -outfile "$W/baseline-444.jpg" "$W/big.ppm"
  files+=("$W/baseline-420.jpg" "$W/progressive-420.jpg" "$W/baseline-444.jpg")
fi
# Microseconds, without starting a process (bash's clock).
now() { local t=${EPOCHREALTIME/[.,]/}; echo $((10#$t)); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours() { local t0; t0=$(now); "$TOOL" "${FLAG[@]}" "$f" /dev/null; echo $(($(now) - t0)) >>"$W/o"; }
theirs() {
  local t0; t0=$(now); djpeg -dct int "${FLAG[@]}" -outfile /dev/null "$f"; echo $(($(now) - t0)) >>"$W/d"
}
turbo() {
  [ -n "$TURBO" ] || return 0
  local t0; t0=$(now); "$TURBO" "${FLAG[@]}" "$f" /dev/null; echo $(($(now) - t0)) >>"$W/t"
}
ms() { awk -v v="$1" 'BEGIN {printf "%.1f", v / 1000}'; }
ratio() { awk -v o="$1" -v d="$2" 'BEGIN {printf "%.2f", o / d}'; }
if [ -n "$TURBO" ]; then
  printf '%-34s %10s %9s %9s %6s %9s %6s\n' file pixels "ours ms" "djpeg ms" ratio "turbo ms" ratio
else
  printf '%-34s %10s %9s %9s %6s\n' file pixels "ours ms" "djpeg ms" ratio
fi
for f in "${files[@]}"; do
  : >"$W/o" ; : >"$W/d"; : >"$W/t"
  "$TOOL" "$f" /dev/null; djpeg -dct int -outfile /dev/null "$f"  # file cache
  if [ ${#FLAG[@]} -gt 0 ]; then
    # The same pixels after each one's 54-byte header.
    "$TOOL" -bmp "$f" "$W/ours.bmp"; djpeg -dct int -bmp -outfile "$W/djpeg.bmp" "$f"
    cmp -s <(tail -c +55 "$W/ours.bmp") <(tail -c +55 "$W/djpeg.bmp") ||
      echo "$(basename "$f"): the BMP pixels differ from djpeg's"
  fi
  # Alternating, and in turn first, so that none always follows another.
  for ((i = 0; i < RUNS; i++)); do
    case $((i % 3)) in
      0) ours; theirs; turbo ;;
      1) theirs; turbo; ours ;;
      *) turbo; ours; theirs ;;
    esac
  done
  o=$(median <"$W/o"); d=$(median <"$W/d")  # microseconds
  line=$(printf '%-34s %10s %9s %9s %6s' "$(basename "$f")" "$(identify -format '%wx%h' "$f")" \
    "$(ms "$o")" "$(ms "$d")" "$(ratio "$o" "$d")")
  if [ -n "$TURBO" ]; then
    t=$(median <"$W/t")
    line+=$(printf ' %9s %6s' "$(ms "$t")" "$(ratio "$o" "$t")")
  fi
  echo "$line"
done
