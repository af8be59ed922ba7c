#!/usr/bin/env bash
# Error diffusion with busy neighbours: pavacli dithers each picture
# (`reduce -n 256 --dither whole`) pinned to one CPU, then to two CPUs alone,
# beside one busy loop and beside two busy loops on the same two CPUs (the
# loops may run on either of them, as the scheduler likes).
#
#   bash bench/dither_load.sh [-c CPU,CPU] [-r repeats] [-p pavacli]... picture...
#
# -c  the two CPUs to use (default 0,1); keep them free of other work.
# -r  runs of each case; the table shows medians (default 3).
# -p  a pavacli to time; give it more than once to compare builds, whose
#     runs are interleaved so that they meet the same conditions.
#
# Prints a table in seconds (wall clock, process start to end) with, last,
# the slowest loaded run over the one-CPU run: a share of the CPUs that
# halves for the busy loops should not cost more than twice the time. Every
# output of a picture must be the same bytes (any build, any case).
set -euo pipefail
cpus=0,1
repeats=3
bins=()
while getopts "c:r:p:" opt; do
  case $opt in
    c) cpus=$OPTARG ;;
    r) repeats=$OPTARG ;;
    p) bins+=("$OPTARG") ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ ${#bins[@]} -gt 0 ] || { echo "no pavacli given (-p)" >&2; exit 2; }
[ $# -gt 0 ] || { echo "no picture given" >&2; exit 2; }
cpu1=${cpus%%,*}
out=$(mktemp -d)
loops=()
stop_loops() {
  for p in "${loops[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  loops=()
}
trap 'stop_loops; rm -rf "$out"' EXIT
start_loops() {
  for _ in $(seq "$1"); do taskset -c "$cpus" sh -c 'while :; do :; done' & loops+=($!); done
  sleep 0.2
}
# Seconds of one run of binary $1 on CPUs $2 for picture $3, output kept in $4.
secs() {
  local s e
  s=$(date +%s%N)
  taskset -c "$2" "$1" reduce --force "$3" -o "$4" -n 256 --dither whole >/dev/null
  e=$(date +%s%N)
  awk -v ns=$((e - s)) 'BEGIN {printf "%.2f\n", ns / 1e9}'
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

echo "| picture | pavacli | 1 CPU | 2 CPUs | 2 CPUs + 1 busy loop | 2 CPUs + 2 busy loops | worst / 1 CPU |"
echo "|---|---|---|---|---|---|---|"
for pic in "$@"; do
  declare -A t=()
  ref=
  for ((run = 0; run < repeats; ++run)); do
    for ((b = 0; b < ${#bins[@]}; ++b)); do
      t[$b,one]+=" $(secs "${bins[$b]}" "$cpu1" "$pic" "$out/o.bmp")"
      t[$b,two]+=" $(secs "${bins[$b]}" "$cpus" "$pic" "$out/t.bmp")"
      start_loops 1
      t[$b,busy1]+=" $(secs "${bins[$b]}" "$cpus" "$pic" "$out/b1.bmp")"
      stop_loops
      start_loops 2
      t[$b,busy2]+=" $(secs "${bins[$b]}" "$cpus" "$pic" "$out/b2.bmp")"
      stop_loops
      [ -n "$ref" ] || { cp "$out/o.bmp" "$out/ref.bmp"; ref=1; }
      for f in o t b1 b2; do
        cmp -s "$out/ref.bmp" "$out/$f.bmp" || { echo "outputs differ for $pic" >&2; exit 1; }
      done
    done
  done
  for ((b = 0; b < ${#bins[@]}; ++b)); do
    # shellcheck disable=SC2086
    one=$(median ${t[$b,one]}) two=$(median ${t[$b,two]}) busy1=$(median ${t[$b,busy1]}) \
      busy2=$(median ${t[$b,busy2]})
    worst=$(printf '%s\n' "$busy1" "$busy2" | sort -n | tail -1)
    ratio=$(awk -v w="$worst" -v o="$one" 'BEGIN {printf "%.2f", w / o}')
    echo "| $(basename "$pic") | ${bins[$b]} | $one | $two | $busy1 | $busy2 | ${ratio}× |"
  done
  unset t
done
