#!/usr/bin/env bash
# Error diffusion with busy neighbours: pavacli dithers a picture pinned to
# two CPUs, first alone, then beside two busy loops pinned to the same CPUs,
# and pinned to one CPU alone (the sequential figure).
#
#   bash bench/dither_load.sh pavacli picture.bmp [more pictures...]
#
# Prints one line per picture: idle on two CPUs, busy on two CPUs, alone on
# one CPU, in seconds (wall clock, process start to end). The narrow case of
# interest is a picture of a few dozen columns and tens of thousands of rows.
set -euo pipefail
pavacli=$1; shift
out=$(mktemp -d)
trap 'rm -rf "$out"; [ -n "${b1:-}" ] && kill "$b1" "$b2" 2>/dev/null || true' EXIT
secs() { local s e; s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo "scale=2; ($e - $s) / 1000000000" | bc; }
for pic in "$@"; do
  idle=$(secs taskset -c 0,1 "$pavacli" reduce "$pic" -o "$out/a.bmp" -n 256 --dither whole)
  one=$(secs taskset -c 0 "$pavacli" reduce "$pic" -o "$out/c.bmp" -n 256 --dither whole)
  taskset -c 0 sh -c 'while :; do :; done' & b1=$!
  taskset -c 1 sh -c 'while :; do :; done' & b2=$!
  busy=$(secs taskset -c 0,1 "$pavacli" reduce "$pic" -o "$out/b.bmp" -n 256 --dither whole)
  kill "$b1" "$b2"; wait "$b1" "$b2" 2>/dev/null || true; b1=
  cmp -s "$out/a.bmp" "$out/b.bmp" && cmp -s "$out/a.bmp" "$out/c.bmp" || { echo "outputs differ for $pic" >&2; exit 1; }
  echo "$(basename "$pic"): idle on 2 CPUs ${idle} s, beside 2 busy loops ${busy} s, alone on 1 CPU ${one} s"
done
