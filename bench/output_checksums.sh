#!/usr/bin/env bash
# Checksums of pavacli's outputs on the benchmark corpus, so that a change
# meant only to make the program faster can be shown to leave every output
# byte as it was: run before and after, then diff the two lists.
#
#   bash bench/output_checksums.sh [build-dir] > sums.txt
#
# Needs the corpus of bench/run.sh in bench/work/ (main.bmp, main.png,
# q_*.bmp, q_*.png). PNG files carry a tIME chunk with the time of writing;
# it is cut out before the checksum (everything else of the file counts).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
pavacli=$build/cli/pavacli
work=$here/bench/work
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
[ -x "$pavacli" ] || { echo "no $pavacli" >&2; exit 1; }

# sha256 of a file, without the PNG tIME chunk when it is a PNG.
sum() {
  python3 - "$1" <<'EOF'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
if data[:8] == b'\x89PNG\r\n\x1a\n':
    kept, pos = [data[:8]], 8
    while pos + 8 <= len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        chunk = data[pos:pos + 12 + n]
        if kind != b'tIME':
            kept.append(chunk)
        pos += 12 + n
    kept.append(data[pos:])
    data = b''.join(kept)
print(hashlib.sha256(data).hexdigest())
EOF
}

inputs=()
for f in "$work"/main.bmp "$work"/main.png "$work"/q_*.bmp "$work"/q_*.png; do
  [ -f "$f" ] && inputs+=("$f")
done
[ ${#inputs[@]} -gt 0 ] || { echo "no corpus in $work: run bench/run.sh first" >&2; exit 1; }

run() {  # NAME ARGS...: pavacli ARGS, then the checksum of the output named NAME
  local name=$1; shift
  "$pavacli" "$@" 2>/dev/null || { echo "$name FAILED"; return; }
  echo "$name $(sum "$out/$name")"
}

for f in "${inputs[@]}"; do
  b=$(basename "$f")
  for ext in bmp png gif; do
    run "$b.auto.$ext" reduce "$f" -o "$out/$b.auto.$ext"
    run "$b.256.$ext" reduce "$f" -o "$out/$b.256.$ext" -n 256
    run "$b.16.$ext" reduce "$f" -o "$out/$b.16.$ext" -n 16
  done
  run "$b.2.png" reduce "$f" -o "$out/$b.2.png" -n 2
  run "$b.4.gif" reduce "$f" -o "$out/$b.4.gif" -n 4
  run "$b.100i.png" reduce "$f" -o "$out/$b.100i.png" -n 100 --interlace
  run "$b.100i.gif" reduce "$f" -o "$out/$b.100i.gif" -n 100 --interlace
  run "$b.8bit.gif" reduce "$f" -o "$out/$b.8bit.gif" -n 16 --output-8bit
  run "$b.dither.bmp" reduce "$f" -o "$out/$b.dither.bmp" -n 256 --dither whole
  run "$b.dither64.gif" reduce "$f" -o "$out/$b.dither64.gif" -n 64 --dither whole --spread 50
  run "$b.decode.bmp" decode "$f" -o "$out/$b.decode.bmp"
done
for f in "$work"/*.jpg; do
  [ -f "$f" ] || continue
  b=$(basename "$f")
  run "$b.decode.bmp" decode "$f" -o "$out/$b.decode.bmp"
  run "$b.auto.gif" reduce "$f" -o "$out/$b.auto.gif"
done
# Indexed pictures as inputs: the reduced files read back and reduced again.
for f in "$out"/main.bmp.16.bmp "$out"/main.bmp.16.png "$out"/main.bmp.256.gif "$out"/main.bmp.100i.png \
         "$out"/main.bmp.100i.gif; do
  [ -f "$f" ] || continue
  b=$(basename "$f")
  run "$b.again.8.bmp" reduce "$f" -o "$out/$b.again.8.bmp" -n 8
  run "$b.again.auto.gif" reduce "$f" -o "$out/$b.again.auto.gif"
  run "$b.again.org.png" reduce "$f" -o "$out/$b.again.org.png" -n 8 --use-org-palette
  run "$b.again.trans.gif" reduce "$f" -o "$out/$b.again.trans.gif" -n 12 --transparent 3
  run "$b.again.keep.png" reduce "$f" -o "$out/$b.again.keep.png" -n 6 --keep-indexed
  run "$b.decode.bmp" decode "$f" -o "$out/$b.decode.bmp"
done
