#!/usr/bin/env bash
# Takes a picture of each step of the Windows program under Wine, on Xvfb
# with a window manager, on the NTFS sample image in universal mode: the
# pictures of docs/windows.md.
#   tools/windows-screenshots.sh [OUTPUT_FOLDER]   (default: tools/screenshots/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-tools/screenshots/windows}
tools/install-deps.sh
tools/install-deps.sh g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 googletest xvfb openbox fonts-wqy-microhei
source tools/ccache.sh
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=platform/win32/toolchain-mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DMAROVI_WERROR=ON -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 "${CCACHE_LAUNCHER[@]}" >/dev/null
cmake --build build-win -j"$(nproc)" --target marovi_win_screenshots
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${CCACHE_LAUNCHER[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target fixtures
mkdir -p "$out"
work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true; WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 &
wm=$!
sleep 1
export DISPLAY=$display WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1
wine build-win/tests/marovi_win_screenshots.exe "Z:$(realpath "$out")" "Z:$(realpath build/fixtures/ntfs-sample.img)" 2>/dev/null | tr -d '\r'
