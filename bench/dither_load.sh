#!/usr/bin/env bash
# Error diffusion with busy neighbours: pavacli dithers a picture pinned to
# two CPUs, first alone, then beside two busy loops pinned to the same CPUs;
# for reference, pinned to one CPU (one worker: the sequential pass) alone
# and beside one busy loop on that CPU (the same share of a CPU per worker
# as the busy two-CPU run).
#
#   bash bench/dither_load.sh pavacli picture.bmp [more pictures...]
#
# Prints one line per picture, in seconds (wall clock, process start to end). The narrow case of
# interest is a picture of a few dozen columns and tens of thousands of rows.
set -euo pipefail
pavacli=$1; shift
out=$(mktemp -d)
trap 'rm -rf "$out"; [ -n "${b1:-}" ] && kill "$b1" "$b2" 2>/dev/null || true' EXIT
secs() { local s e; s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo "scale=2; ($e - $s) / 1000000000" | bc; }
for pic in "$@"; do
  idle=$(secs taskset -c 0,1 "$pavacli" reduce --force "$pic" -o "$out/a.bmp" -n 256 --dither whole)
  one=$(secs taskset -c 0 "$pavacli" reduce --force "$pic" -o "$out/c.bmp" -n 256 --dither whole)
  taskset -c 0 sh -c 'while :; do :; done' & b1=$!
  taskset -c 1 sh -c 'while :; do :; done' & b2=$!
  busy=$(secs taskset -c 0,1 "$pavacli" reduce --force "$pic" -o "$out/b.bmp" -n 256 --dither whole)
  kill "$b2"; wait "$b2" 2>/dev/null || true
  onebusy=$(secs taskset -c 0 "$pavacli" reduce --force "$pic" -o "$out/d.bmp" -n 256 --dither whole)
  kill "$b1"; wait "$b1" 2>/dev/null || true; b1=
  for f in b c d; do
    cmp -s "$out/a.bmp" "$out/$f.bmp" || { echo "outputs differ for $pic" >&2; exit 1; }
  done
  echo "$(basename "$pic"): 2 CPUs idle ${idle} s, beside 2 busy loops ${busy} s;" \
    "1 CPU idle ${one} s, beside 1 busy loop ${onebusy} s"
done
