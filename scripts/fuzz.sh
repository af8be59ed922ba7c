#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan, coverage on every library)
# and runs every target at once, one process per target, for a fixed time.
#
#   scripts/fuzz.sh [--seconds N] [--cores N] [--no-build] [target ...]
#
#   --seconds N   run time of each target (default 60)
#   --cores N     cores to spread over the targets (default: all); a target
#                 gets -jobs/-workers when there are cores to spare
#   --no-build    use build-fuzz as it is
#   target        fuzz_bmp, fuzz_gif, ... (default: every fuzz/fuzz_*.cpp)
#
# Each target works on fuzz/corpus-work/<target>/ (ignored by git), seeded
# from the committed fuzz/corpus/<target>/; crash, leak, time-out and
# out-of-memory reproducers go to fuzz/artifacts/<target>/. Logs are in
# build-fuzz/fuzz-logs/<target>/. Exits 1 when any target found something,
# printing the reproducers.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=60
cores=$(nproc)
build=1
targets=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    fuzz_*) targets+=("$1"); shift ;;
    *) echo "fuzz.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [[ ${#targets[@]} -eq 0 ]]; then
  for src in fuzz/fuzz_*.cpp; do
    [[ -e $src ]] && targets+=("$(basename "$src" .cpp)")
  done
fi
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "fuzz.sh: no fuzz targets"
  exit 0
fi

bdir=build-fuzz
if [[ $build -eq 1 ]]; then
  # -O1 with assertions kept: the sanitizers and asserts are the oracle.
  cmake -S . -B "$bdir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DPAVA_FUZZ=ON -DPAVA_TESTS=OFF -DPAVA_BENCH=OFF >/dev/null
  cmake --build "$bdir" -j "$cores" --target "${targets[@]}"
fi

# Dictionaries and input-size bounds per target.
dict_of() {
  case $1 in
    fuzz_jpeg) echo fuzz/jpeg.dict ;;
    fuzz_gif|fuzz_splitter) echo fuzz/gif.dict ;;
    *) echo "" ;;
  esac
}
max_len_of() {
  case $1 in
    fuzz_palette) echo 1024 ;;
    fuzz_gif_lzw) echo 4096 ;;
    *) echo 65536 ;;
  esac
}

n=${#targets[@]}
per=$((cores / n))
[[ $per -lt 1 ]] && per=1
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "fuzzing ${targets[*]} for ${seconds}s each (${per} job(s) per target)"
pids=()
for t in "${targets[@]}"; do
  bin=$root/$bdir/fuzz/$t
  if [[ ! -x $bin ]]; then
    echo "fuzz.sh: $bin was not built" >&2
    exit 2
  fi
  work=$root/fuzz/corpus-work/$t
  art=$root/fuzz/artifacts/$t
  logs=$root/$bdir/fuzz-logs/$t
  mkdir -p "$work" "$art" "$logs"
  rm -f "$logs"/*.log
  if [[ -d fuzz/corpus/$t ]]; then
    cp -n fuzz/corpus/"$t"/* "$work"/ 2>/dev/null || true
  fi
  args=(-max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=25
        -max_len="$(max_len_of "$t")" -print_final_stats=1 -artifact_prefix="$art/")
  d=$(dict_of "$t")
  [[ -n $d ]] && args+=(-dict="$root/$d")
  [[ $per -gt 1 ]] && args+=(-jobs="$per" -workers="$per")
  (cd "$logs" && exec "$bin" "${args[@]}" "$work" >"$logs/main.log" 2>&1) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  logs=$root/$bdir/fuzz-logs/$t
  execs=$(grep -h '^stat::number_of_executed_units' "$logs"/*.log 2>/dev/null |
          awk '{s += $2} END {print s + 0}' || true)
  cov=$(grep -ho 'cov: [0-9]*' "$logs"/*.log 2>/dev/null | awk '{print $2}' | sort -n | tail -1 ||
        true)
  found=$(find "$root/fuzz/artifacts/$t" -type f -newer "$stamp" \
          \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort || true)
  if [[ $rc -ne 0 || -n $found ]]; then
    failed=1
    echo "FAIL $t (exit $rc, ${execs} runs, cov ${cov:-?}); log: $logs"
    for f in $found; do echo "  reproducer: $f"; done
    { grep -h -m 1 -A 12 -E '^==[0-9]+== ?ERROR|runtime error:' "$logs"/*.log 2>/dev/null || true; } |
      head -40 | sed 's/^/    /'
  else
    echo "ok   $t (${execs} runs, cov ${cov:-?})"
  fi
done
if [[ $failed -ne 0 ]]; then
  echo "reproduce with: $bdir/fuzz/<target> <reproducer>"
  exit 1
fi
