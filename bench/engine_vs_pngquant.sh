#!/usr/bin/env bash
# Times the colour engine (histogram + palette generation + mapping to 256
# colours) against `pngquant --nofs --speed 3 256` on the same photograph of
# at least 12 megapixels, in the same run.
#
#   bench/engine_vs_pngquant.sh [build-dir] [picture]
#
# The picture defaults to a wallpaper from /usr/share/backgrounds, upscaled
# with ImageMagick to 4480x2800 when it is smaller than 12 MP. pngquant's
# time includes reading and writing its PNG files; ours is the engine alone.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
picture=${2:-}
bench=$build/bench/engine_bench
convert=/usr/bin/convert
identify=/usr/bin/identify

[ -x "$bench" ] || { echo "no $bench: build the engine_bench target first" >&2; exit 1; }
command -v pngquant >/dev/null || { echo "pngquant is not installed" >&2; exit 1; }
[ -x "$convert" ] || { echo "ImageMagick ($convert) is not installed" >&2; exit 1; }

if [ -z "$picture" ]; then
  for candidate in /usr/share/backgrounds/mate/nature/LadyBird.jpg \
                   /usr/share/backgrounds/mate/nature/TwoWings.jpg \
                   /usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg; do
    if [ -f "$candidate" ]; then picture=$candidate; break; fi
  done
  if [ -z "$picture" ]; then
    picture=$(find /usr/share/backgrounds -type f \( -name '*.jpg' -o -name '*.png' \) | head -n 1)
  fi
fi
[ -n "$picture" ] && [ -f "$picture" ] || { echo "no picture found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

read -r w h < <("$identify" -format '%w %h\n' "$picture[0]")
if [ $((w * h)) -lt 12000000 ]; then
  resize=(-resize '4480x2800!')
else
  resize=()
fi
"$convert" "$picture[0]" "${resize[@]}" -type truecolor BMP3:"$work/pic.bmp"
"$convert" "$work/pic.bmp" "$work/pic.png"
read -r w h < <("$identify" -format '%w %h\n' "$work/pic.bmp")
echo "picture: $picture -> ${w}x${h}"

report=$("$bench" "$work/pic.bmp" 5)
echo "$report" | grep -v '^ENGINE_MS'
ours=$(echo "$report" | awk '/^ENGINE_MS/ {print $2}')

best=""
for _ in 1 2 3; do
  start=$(date +%s.%N)
  pngquant --nofs --speed 3 256 --force --output "$work/q.png" "$work/pic.png"
  end=$(date +%s.%N)
  t=$(echo "($end - $start) * 1000" | bc -l)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
done

printf 'engine (threads)           %9.1f ms\n' "$ours"
printf 'pngquant --nofs --speed 3  %9.1f ms\n' "$best"
printf 'ratio pngquant / engine    %9.1f x\n' "$(echo "$best / $ours" | bc -l)"
