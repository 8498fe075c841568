#!/bin/sh
# Renders the hicolor PNGs from the SVG (Debian package librsvg2-bin). Run after changing
# the SVG and commit the PNGs: the build itself does not need the renderer.
set -e
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" org.velquist.Velquist.svg -o "org.velquist.Velquist-$size.png"
done
