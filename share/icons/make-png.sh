#!/usr/bin/env bash
# The window icons: PNG sizes of the two SVG icons, kept beside them (the installed Qt loads no SVG,
# and the build needs no converter). Run after an SVG changes; needs rsvg-convert (Debian
# librsvg2-bin), which neither the build nor the tests need.
set -euo pipefail
cd "$(dirname "$0")"
for icon in rentavo squeezo; do
  for size in 16 24 32 48 64 128 256; do
    rsvg-convert --width $size --height $size "$icon.svg" --output "png/$icon-$size.png"
  done
done
