#!/bin/sh
# The therapy database at scale: each size made by one process and measured by another, on the
# disk of the build folder, with the SQLite anchor in the same run. Prints the figures.
#   bench/scale.sh [build/release]
set -e
BUILD=${1:-build/release}
BIN="$BUILD/bench/bench_scale"
for size in "200 10 0" "2000 10 0" "5000 50 0" "200 10 100000"; do
  dir=$(mktemp -d "$BUILD/scale.XXXXXX")
  # shellcheck disable=SC2086
  "$BIN" populate "$dir" $size
  # shellcheck disable=SC2086
  "$BIN" measure "$dir" $size
  rm -rf "$dir"
done
