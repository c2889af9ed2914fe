#!/usr/bin/env bash
# Draws icon/tavrelin.ico, the exe's icon, from icon/tavrelin.svg in the sizes Windows shows
# (16 to 256 pixels; 256 stored as PNG, the smaller ones as bitmaps). The .ico is committed;
# run this after changing the drawing. Needs librsvg2-bin and icoutils.
#
#     tools/make_icon.sh [OUTPUT.ico]     (icon/tavrelin.ico unless given)
set -euo pipefail
output=$(realpath -m "${1:-$(dirname "$0")/../icon/tavrelin.ico}")
cd "$(dirname "$0")/.."
for tool in rsvg-convert icotool; do
    command -v "$tool" >/dev/null || { echo "make_icon.sh needs $tool (apt-get install librsvg2-bin icoutils)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(16 20 24 32 40 48 64 128)
for size in "${sizes[@]}" 256; do
    rsvg-convert --width "$size" --height "$size" --output "$work/$size.png" icon/tavrelin.svg
done
bitmaps=()
for size in "${sizes[@]}"; do
    bitmaps+=("$work/$size.png")
done
icotool --create --output "$output" "${bitmaps[@]}" --raw="$work/256.png"
