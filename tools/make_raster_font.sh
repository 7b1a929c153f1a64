#!/usr/bin/env bash
# Remakes the player's profiler font, app/data/fonts/arial.zml and its page arial_00.tga, from
# Liberation Sans (Debian's fonts-liberation2, SIL Open Font License 1.1; the licence stands in
# app/data/fonts/OFL.txt) with tools/make_raster_font.cpp. The output is committed, so neither the
# build nor the tests need the package; run this after a change to the tool.
#
#   tools/make_raster_font.sh [font.ttf]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
font="${1:-/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf}"
if [ ! -f "$font" ]; then
    echo "no font at $font: install fonts-liberation2 or name a TrueType font" >&2
    exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
c++ -std=c++17 -O2 -Wall -Wextra "$root/tools/make_raster_font.cpp" $(pkg-config --cflags --libs freetype2) \
    -o "$work/make_raster_font"
mkdir -p "$root/app/data/fonts"
"$work/make_raster_font" "$font" "$root/app/data/fonts/arial" 24 256
