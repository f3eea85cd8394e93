#!/usr/bin/env bash
# Rebuilds the interface images under resources/img/ from drawimages.cpp.
# Needs the Qt 5 development packages (scripts/setup.sh installs them).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
res="$(cd "$here/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
c++ -std=c++17 -O1 -fPIC -o "$tmp/drawimages" "$here/drawimages.cpp" $(pkg-config --cflags --libs Qt5Gui)
QT_QPA_PLATFORM=offscreen "$tmp/drawimages" "$res/fonts" "$res"
