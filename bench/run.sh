#!/usr/bin/env bash
# Pavatinto against the tools users would pick instead, side by side in one
# run: pngquant, ImageMagick (/usr/bin/convert) and djpeg.
#
#   bash bench/run.sh [--runs N] [--only LIST] [--no-install]
#
#   --runs N      alternating runs per measurement (default 5; RUNS=N also works)
#   --only LIST   comma-separated subset of: reduce,colnum,dither,jpeg,write,quality
#   --no-install  do not call scripts/install-deps.sh bench
#
# On a fresh machine it installs its peers (scripts/install-deps.sh bench),
# builds Release into build-bench/, prepares a corpus of real photographs
# from /usr/share/backgrounds in bench/work/ (kept between runs, git-ignored;
# the 13-megapixel main picture is the 5640x3172 wallpaper scaled down, or
# the largest photograph scaled up when that one is missing), then prints,
# for each measurement, our figure, the peer's figure on the same input and
# the ratio, as medians of the alternating runs, with the peak resident
# memory (max RSS) of each side. Times are wall-clock, process start to end,
# unless a line says "in process". The table is also written to
# bench/work/results.md. PAVA_BENCH_BUILD=dir builds into dir instead of
# build-bench/.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
only=reduce,colnum,dither,jpeg,write,quality
install=1
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --no-install) install=0; shift ;;
    -h|--help) sed -n 2,21p "$0"; exit 0 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
want() { [[ ,$only, == *,$1,* ]]; }

[ "$install" = 1 ] && bash "$here/scripts/install-deps.sh" bench

convert=/usr/bin/convert      # /usr/local/bin/convert is a stand-in, not ImageMagick
identify=/usr/bin/identify
compare=/usr/bin/compare
for tool in "$convert" "$identify" "$compare" /usr/bin/time; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
for tool in pngquant djpeg cjpeg cmake ninja; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

build=${PAVA_BENCH_BUILD:-$here/build-bench}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(pavacli colnum_bench write_bench png_bench)
[ -f "$here/bench/jpeg_decode_tool.cpp" ] && targets+=(jpeg_decode_tool)
cmake --build "$build" --target "${targets[@]}" >/dev/null
pavacli=$build/cli/pavacli

work=$here/bench/work
mkdir -p "$work/out" "$work/times"
rm -f "$work/times/"*

# ---------------------------------------------------------------------------
# Corpus

bg=/usr/share/backgrounds
main_src=$bg/mate/abstract/Elephants_5640x3172.jpg
if [ ! -f "$main_src" ]; then
  # The largest JPEG photograph there is.
  main_src=$(find "$bg" -type f -name '*.jpg' -print0 | xargs -0 -r "$identify" -format '%[fx:w*h] %d/%f\n' 2>/dev/null |
             sort -n | tail -n 1 | cut -d' ' -f2-)
fi
[ -n "$main_src" ] && [ -f "$main_src" ] || { echo "no photograph in $bg" >&2; exit 1; }

# prepare SRC NAME [RESIZE]: NAME.bmp (24-bit), NAME.png (24-bit) from SRC.
prepare() {
  local src=$1 name=$2 resize=${3:-}
  if [ ! -s "$work/$name.bmp" ] || [ "$work/$name.bmp" -ot "$src" ]; then
    local args=("$src[0]")
    [ -n "$resize" ] && args+=(-resize "$resize")
    "$convert" "${args[@]}" -type truecolor BMP3:"$work/$name.bmp"
    "$convert" "$work/$name.bmp" PNG24:"$work/$name.png"
  fi
}

read -r mw mh < <("$identify" -format '%w %h\n' "$main_src[0]")
if [ $((mw * mh)) -ge 16000000 ]; then
  main_resize=4800x2700!  # 13 MP, about the size of a camera picture
elif [ $((mw * mh)) -lt 12000000 ]; then
  main_resize=4480x2800!  # scaled up to 12.5 MP
else
  main_resize=
fi
prepare "$main_src" main "$main_resize"
read -r W H < <("$identify" -format '%w %h\n' "$work/main.bmp")
MP=$(echo "scale=1; $W * $H / 1000000" | bc)
bytes24=$((W * H * 3))
# JPEG inputs: the wallpaper as shipped, and the main picture as a baseline
# JPEG of quality 90 made by cjpeg.
[ -s "$work/main.jpg" ] && [ "$work/main.jpg" -nt "$work/main.bmp" ] ||
  cjpeg -quality 90 -outfile "$work/main.jpg" "$work/main.bmp"
# The quality table's photographs, at their own sizes.
quality_set=()
for f in nature/RainDrops nature/Storm nature/Dune nature/TwoWings; do
  [ -f "$bg/mate/$f.jpg" ] || continue
  n=q_$(basename "$f")
  prepare "$bg/mate/$f.jpg" "$n"
  quality_set+=("$n")
done

# ---------------------------------------------------------------------------
# Timing

# timed LABEL CMD...: one run; appends "wall_ms maxrss_kb" to times/LABEL.
timed() {
  local label=$1; shift
  local s e
  s=$(date +%s%N)
  if ! /usr/bin/time -f '%M' -o "$work/times/.rss" "$@" >"$work/times/.out" 2>"$work/times/.err"; then
    echo "failed: $*" >&2; cat "$work/times/.err" >&2; exit 1
  fi
  e=$(date +%s%N)
  echo "$(( (e - s) / 1000 )) $(tail -n 1 "$work/times/.rss")" >>"$work/times/$label"
}
# median COLUMN LABEL: the median of a column (1 wall us, 2 rss KB) of times/LABEL.
median() {
  sort -n -k"$1","$1" "$work/times/$2" | awk -v c="$1" '{v[NR]=$c} END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ms() { echo "scale=1; $(median 1 "$1") / 1000" | bc; }
mb() {
  local kb
  kb=$(median 2 "$1")
  if [ "$kb" = 0 ]; then echo "n/a"; else echo "scale=1; $kb / 1024" | bc; fi
}

results=$work/results.md
{
  echo "| measurement | ours | peer | peer time | peer / ours | our peak RSS | peer peak RSS |"
  echo "|---|---|---|---|---|---|---|"
} >"$results"
# row TEXT OURS_LABEL PEER_TEXT PEER_LABEL [OURS_MS]: one table line.
row() {
  local text=$1 ours=$2 peertext=$3 peer=$4 ours_ms=${5:-}
  [ -n "$ours_ms" ] || ours_ms=$(ms "$ours")
  local peer_ms ratio our_mb peer_mb
  peer_ms=$(ms "$peer")
  ratio=$(echo "scale=2; $peer_ms / $ours_ms" | bc)
  our_mb=$(mb "$ours")
  peer_mb=$(mb "$peer")
  printf '%-44s %10s  %-34s %10s %7sx %9s %9s\n' "$text" "$ours_ms" "$peertext" "$peer_ms" "$ratio" \
    "$our_mb" "$peer_mb"
  echo "| $text | ${ours_ms} ms | $peertext | ${peer_ms} ms | ${ratio}× | ${our_mb} MB | ${peer_mb} MB |" \
    >>"$results"
}

echo "machine: $(nproc) hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
echo "main picture: $main_src -> ${W}x${H} (${MP} MP, 24-bit $((bytes24 / 1048576)) MiB); $runs alternating runs per measurement"
echo

out=$work/out
printf '%-44s %10s  %-34s %10s %8s %9s %9s\n' measurement "ours ms" peer "peer ms" "peer/us" "our MB" "peer MB"


# ---------------------------------------------------------------------------
if want reduce || want colnum; then
  for _ in $(seq "$runs"); do
    timed r256_bmp "$pavacli" reduce --force "$work/main.bmp" -o "$out/r256.bmp" -n 256
    timed r256_png "$pavacli" reduce --force "$work/main.png" -o "$out/r256.png" -n 256
    timed r256_bmp_refine "$pavacli" reduce --force "$work/main.bmp" -o "$out/r256r.bmp" -n 256 --refine
    timed pq_nofs pngquant --force --nofs --speed 3 256 --output "$out/pq_nofs.png" "$work/main.png"
    if want reduce; then
      # Both sides pinned to two CPUs, as on a small machine.
      timed r256_png_2cpu taskset -c 0,1 "$pavacli" reduce --force "$work/main.png" -o "$out/r256_2.png" -n 256
      timed pq_nofs_2cpu taskset -c 0,1 pngquant --force --nofs --speed 3 256 --output "$out/pq_nofs_2.png" "$work/main.png"
      timed rauto_bmp "$pavacli" reduce --force "$work/main.bmp" -o "$out/rauto.bmp"
      timed rauto_png "$pavacli" reduce --force "$work/main.png" -o "$out/rauto.png"
      timed im_nodither "$convert" "$work/main.png" +dither -colors 256 "$out/im_nodither.png"
    fi
  done
  if want reduce; then
    row "reduce to 256, .bmp -> .bmp" r256_bmp "pngquant --nofs --speed 3 256" pq_nofs
    row "reduce to 256 --refine, .bmp -> .bmp" r256_bmp_refine "pngquant --nofs --speed 3 256" pq_nofs
    row "reduce to 256, .png -> .png" r256_png "pngquant --nofs --speed 3 256" pq_nofs
    row "reduce to 256, .png -> .png, both on 2 CPUs" r256_png_2cpu "pngquant --nofs --speed 3 256 (2 CPUs)" \
      pq_nofs_2cpu
    row "reduce, automatic count, .bmp -> .bmp" rauto_bmp "pngquant --nofs --speed 3 256" pq_nofs
    row "reduce, automatic count, .png -> .png" rauto_png "pngquant --nofs --speed 3 256" pq_nofs
    row "reduce to 256, .bmp -> .bmp" r256_bmp "convert +dither -colors 256 (png)" im_nodither
    row "reduce to 256, .png -> .png" r256_png "convert +dither -colors 256 (png)" im_nodither
    row "reduce, automatic count, .png -> .png" rauto_png "convert +dither -colors 256 (png)" im_nodither
  fi
fi

if want colnum; then
  # In process: changeColnum on the converted picture, 12 changes per run.
  for _ in $(seq "$runs"); do
    timed colnum "$build/bench/colnum_bench" "$work/main.bmp" 12
    grep '^COLNUM_MS' "$work/times/.out" | awk '{print $2}' >>"$work/times/colnum_ms"
    timed colnum_refine "$build/bench/colnum_bench" "$work/main.bmp" 12 --refine
    grep '^COLNUM_MS' "$work/times/.out" | awk '{print $2}' >>"$work/times/colnum_refine_ms"
  done
  colnum_ms=$(sort -n "$work/times/colnum_ms" | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}')
  row "colour-count change (changeColnum, in process)" colnum "whole pngquant --nofs run" pq_nofs \
    "$colnum_ms"
  colnum_ms=$(sort -n "$work/times/colnum_refine_ms" | awk '{v[NR]=$1} END {print v[int((NR + 1) / 2)]}')
  row "colour-count change with RefinePalette (in process)" colnum_refine "whole pngquant --nofs run" \
    pq_nofs "$colnum_ms"
fi

if want dither; then
  for _ in $(seq "$runs"); do
    timed d_bmp "$pavacli" reduce --force "$work/main.bmp" -o "$out/d256.bmp" -n 256 --dither whole
    timed d_png "$pavacli" reduce --force "$work/main.png" -o "$out/d256.png" -n 256 --dither whole
    timed pq_fs pngquant --force 256 --output "$out/pq_fs.png" "$work/main.png"
    timed im_fs "$convert" "$work/main.png" -dither FloydSteinberg -colors 256 "$out/im_fs.png"
  done
  row "dither whole picture, 256, .bmp -> .bmp" d_bmp "pngquant 256 (dithers)" pq_fs
  row "dither whole picture, 256, .png -> .png" d_png "pngquant 256 (dithers)" pq_fs
  row "dither whole picture, 256, .png -> .png" d_png "convert -dither FloydSteinberg" im_fs
  # Busy neighbours: a tall narrow picture and the main one, pinned to two
  # CPUs beside two busy loops on the same CPUs.
  narrow=$work/narrow_61x65535.bmp
  [ -s "$narrow" ] || python3 - "$narrow" <<'PY'
import struct, sys
w, h = 61, 65535
pitch = (w * 3 + 3) & ~3
rows = bytearray()
for y in range(h):
    r = bytearray()
    for x in range(w):
        r += bytes(((x * 4 + y) % 256, (y // 256) % 256, (x * y) % 256))
    rows += r + b'\0' * (pitch - w * 3)
head = struct.pack('<2sIHHI', b'BM', 54 + len(rows), 0, 0, 54)
head += struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
open(sys.argv[1], 'wb').write(head + rows)
PY
  echo "--- bench/dither_load.sh (error diffusion beside busy neighbours) ---"
  bash "$here/bench/dither_load.sh" -r "$runs" -p "$pavacli" "$narrow" "$work/main.bmp" ||
    echo "bench/dither_load.sh failed"
fi

if want jpeg; then
  if "$pavacli" decode --force "$work/main.jpg" -o "$out/dec.bmp" 2>/dev/null; then
    for _ in $(seq "$runs"); do
      timed j_main "$pavacli" decode --force "$work/main.jpg" -o "$out/dec.bmp"
      timed dj_main djpeg -dct int -bmp -outfile "$out/dj.bmp" "$work/main.jpg"
      timed j_wall "$pavacli" decode --force "$main_src" -o "$out/dec_wall.bmp"
      timed dj_wall djpeg -dct int -bmp -outfile "$out/dj_wall.bmp" "$main_src"
    done
    row "decode JPEG ${MP} MP q90 (cjpeg)" j_main "djpeg -dct int -bmp" dj_main
    row "decode JPEG $(basename "$main_src")" j_wall "djpeg -dct int -bmp" dj_wall
    echo "  (aim: ours at most 1.3x djpeg, i.e. peer/us >= 0.77)"
  else
    echo "decode JPEG: skipped, this pavacli cannot read JPEG yet"
  fi
  # The decoder's own benchmark (ReadJpegFile and a PPM, then a BMP, several
  # files); set NO_JPEG_DETAIL=1 to leave it out.
  if [ -f "$here/bench/jpeg_bench.sh" ] && [ -x "$build/bench/jpeg_decode_tool" ] &&
     [ -z "${NO_JPEG_DETAIL:-}" ]; then
    echo "--- bench/jpeg_bench.sh (the JPEG decoder as a whole process, beside djpeg and TurboJPEG) ---"
    RUNS=$runs bash "$here/bench/jpeg_bench.sh" "$build" || echo "bench/jpeg_bench.sh failed"
    echo "--- the same, every tool writing a 24-bit BMP (djpeg -bmp) ---"
    FORMAT=bmp RUNS=$runs bash "$here/bench/jpeg_bench.sh" "$build" ||
      echo "FORMAT=bmp bench/jpeg_bench.sh failed"
  fi
fi

if want write; then
  # In process: the PNG code's own reader and writer against libpng alone.
  echo "--- bench/png_bench (PNG read and write in process: ours, libpng alone) ---"
  "$build/bench/png_bench" "$work/main.png" "$runs" || echo "png_bench failed"
  taskset -c 0,1 "$build/bench/png_bench" "$work/main.png" "$runs" | sed 's/$/ (2 CPUs)/' ||
    echo "png_bench failed"

  # In process: SavePicture of the reduced main picture (the writer chosen
  # by extension, file opened and closed), median of the repeats; the peer
  # is ImageMagick converting our reduced 8-bit BMP (its time includes
  # reading that BMP).
  for n in 256 16; do
    "$build/bench/write_bench" "$work/main.bmp" "$out/w$n" $n "$runs" >"$work/times/write_$n"
    "$pavacli" reduce --force "$work/main.bmp" -o "$out/w${n}_in.bmp" -n $n
    for _ in $(seq "$runs"); do
      timed im_gif_$n "$convert" "$out/w${n}_in.bmp" "$out/w${n}_im.gif"
      timed im_png_$n "$convert" "$out/w${n}_in.bmp" "$out/w${n}_im.png"
    done
    for ext in gif png; do
      line=$(grep "^WRITE_MS $ext " "$work/times/write_$n")
      t=$(echo "$line" | awk '{print $3}')
      kb=$(( $(echo "$line" | awk '{print $4}') / 1024 ))
      # The write itself holds no extra memory worth a column: peak RSS of the
      # in-process run is the reduction's.
      echo "0 0" >"$work/times/w_${ext}_$n"
      row "write $n colours as .$ext (in process, $kb KiB)" "w_${ext}_$n" \
        "convert reduced.bmp -> .$ext" "im_${ext}_$n" "$t"
    done
  done
fi

if want quality; then
  echo
  echo "quality: PSNR in dB against the original (compare -metric PSNR), no dithering"
  {
    echo
    echo "| picture | colours | ours | ours --refine | pngquant --nofs --speed 3 | convert +dither -colors |"
    echo "|---|---|---|---|---|---|"
  } >>"$results"
  printf '%-14s %8s %8s %8s %10s %10s\n' picture colours ours refine pngquant convert
  # compare exits with 1 when the pictures differ, which they do.
  psnr() { { "$compare" -metric PSNR "$1" "$2" null: 2>&1 || true; } | awk '{printf "%.2f", $1}'; }
  for p in "${quality_set[@]}" main; do
    for n in 16 64 256; do
      "$pavacli" reduce --force "$work/$p.png" -o "$out/qa_$p.png" -n $n
      "$pavacli" reduce --force "$work/$p.png" -o "$out/qr_$p.png" -n $n --refine
      pngquant --force --nofs --speed 3 $n --output "$out/qb_$p.png" "$work/$p.png"
      "$convert" "$work/$p.png" +dither -colors $n "$out/qc_$p.png"
      a=$(psnr "$work/$p.png" "$out/qa_$p.png")
      r=$(psnr "$work/$p.png" "$out/qr_$p.png")
      b=$(psnr "$work/$p.png" "$out/qb_$p.png")
      c=$(psnr "$work/$p.png" "$out/qc_$p.png")
      printf '%-14s %8s %8s %8s %10s %10s\n' "${p#q_}" $n "$a" "$r" "$b" "$c"
      echo "| ${p#q_} | $n | $a | $r | $b | $c |" >>"$results"
    done
  done
fi

if want reduce; then
  echo
  limit=$(echo "scale=1; 2.5 * $bytes24 / 1048576" | bc)
  peak=$(mb r256_bmp)
  echo "peak memory of the ${MP} MP reduction to 256 (.bmp): $peak MB; aim <= 2.5 x 24-bit picture = $limit MB"
  echo "peak memory of the ${MP} MP reduction to 256 (.png): $(mb r256_png) MB; aim <= 3 x 24-bit picture = $(echo "scale=1; 3 * $bytes24 / 1048576" | bc) MB"
  echo "" >>"$results"
  echo "Peak memory of the ${MP} MP reduction (.bmp -> .bmp, 256 colours): $peak MB; 2.5 × its 24-bit picture: $limit MB." >>"$results"
fi
echo
echo "table written to $results"
