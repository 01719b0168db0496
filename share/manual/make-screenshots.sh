#!/bin/sh
# Makes the manual's pictures (share/manual/images) again from the real windows on a generated demo
# shop. Needs xvfb-run (Debian xvfb) and, for the smaller files, optipng when it is there.
#   share/manual/make-screenshots.sh [BUILD_FOLDER]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../../build"}
ninja -C "$build" manual_screenshots generate_data
xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
  "$build/bench/manual_screenshots" --out "$here/images"
if command -v optipng >/dev/null; then optipng -quiet "$here"/images/*.png; fi
