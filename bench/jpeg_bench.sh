#!/usr/bin/env bash
# Times ReadJpegFile (through bench/jpeg_decode_tool, writing a PPM to
# /dev/null) beside djpeg -dct int (writing a PPM to /dev/null) on the same
# files in the same run: RUNS alternating runs each, medians, and the ratio
# ours / djpeg. Default files: the JPEG wallpapers of /usr/share/backgrounds
# of at least 2 megapixels, plus baseline and progressive 4:2:0 re-encodings
# of the largest one.
# Usage: bench/jpeg_bench.sh [build-dir] [files...]   (RUNS=7 by default)
set -euo pipefail
BUILD=${1:-build}
shift || true
TOOL=$BUILD/bench/jpeg_decode_tool
RUNS=${RUNS:-7}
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
now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf '%-34s %10s %9s %9s %6s\n' file pixels "ours ms" "djpeg ms" ratio
for f in "${files[@]}"; do
  : >"$W/o" ; : >"$W/d"
  for ((i = 0; i < RUNS; i++)); do
    t0=$(now); "$TOOL" "$f" /dev/null; t1=$(now)
    djpeg -dct int -outfile /dev/null "$f"; t2=$(now)
    echo $(((t1 - t0) / 1000000)) >>"$W/o"; echo $(((t2 - t1) / 1000000)) >>"$W/d"
  done
  o=$(median <"$W/o"); d=$(median <"$W/d")
  printf '%-34s %10s %9s %9s %6s\n' "$(basename "$f")" "$(identify -format '%wx%h' "$f")" "$o" "$d" \
    "$(awk -v o="$o" -v d="$d" 'BEGIN {printf "%.2f", o / d}')"
done
