#!/bin/sh
# Generation time of the content tree from clean and from a warm cache, its file counts and
# the packed size of the tree in the asset table. Prints figures; asserts nothing.
# usage: bench/content.sh path/to/asset_pack [jobs]   (jobs defaults to 2, CI's core count)
set -eu
pack=$(realpath "$1")
jobs=${2:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gen() {
  PYTHONDONTWRITEBYTECODE=1 python3 "$root/content/tools/generate.py" --data "$root/content/data" \
    --emoji "$root/content/node_modules/@twemoji/svg" --out "$work/tree" --cache "$work/cache" --jobs "$jobs" >/dev/null
}
seconds() { start=$(date +%s%N); "$@"; end=$(date +%s%N); echo "$(( (end - start) / 1000000 )) ms"; }
echo "content generation with $jobs jobs"
echo "  from clean:      $(seconds gen)"
echo "  from the cache:  $(seconds gen)"
echo "  files: $(find "$work/tree" -type f -name '*.mp3' | wc -l) recordings, $(find "$work/tree" -type f \( -name '*.jpg' -o -name '*.gif' \) | wc -l) pictures, $(find "$work/tree" -type f -name '*.svg' | wc -l) drawings, $(find "$work/tree/data" -type f | wc -l) data modules"
echo "  tree on disk:    $(du -sbL "$work/tree" | cut -f1) bytes"
"$pack" "$work/content.bin" "$work/tree" >/dev/null
echo "  packed (Brotli): $(stat -c %s "$work/content.bin") bytes"
