#!/bin/bash
# Renders bigsub.svg at the sizes Windows asks for and packs them into
# bigsub.ico. Needs rsvg-convert (librsvg2-bin) and ImageMagick; the .ico is
# kept in the repository, so the build itself needs neither.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngs=()
for size in 16 24 32 48 64 256; do
  rsvg-convert -w "$size" -h "$size" bigsub.svg -o "$work/$size.png"
  pngs+=("$work/$size.png")
done
/usr/bin/convert "${pngs[@]}" bigsub.ico
echo "wrote $(pwd)/bigsub.ico"
