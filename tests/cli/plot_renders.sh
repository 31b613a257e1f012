#!/usr/bin/env bash
# The tool's SVG plot renders: draw PAM30 (three determinant zeros, lambda in
# the last interval) and PAM250 (no lambda), convert each to PNG with
# rsvg-convert and check that a real picture comes out.
#
#   plot_renders.sh SCORE_LAMBDA_TOOL OUTPUT_DIR
#
# Exit 77 (skipped) when rsvg-convert is not installed.
set -euo pipefail
tool=$1
out=$2
command -v rsvg-convert >/dev/null || { echo "rsvg-convert not installed"; exit 77; }
mkdir -p "$out"

min_png_bytes=10000  # an empty canvas of this size compresses to far less
for matrix in PAM30 PAM250; do
  svg="$out/$matrix.svg"
  png="$out/$matrix.png"
  "$tool" --matrix "$matrix" --plot "$svg" >/dev/null || [ $? -eq 1 ]
  rsvg-convert -w 900 "$svg" -o "$png"
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
    { echo "$png: not a PNG"; exit 1; }
  size=$(stat -c %s "$png")
  [ "$size" -ge "$min_png_bytes" ] || { echo "$png: only $size bytes"; exit 1; }
  echo "$matrix: $size bytes of PNG"
done
