#!/usr/bin/env bash
# Captures every setting page under Xvfb with ImageMagick's import: on white
# with the default record and with a record of non-default values, and the
# latter once more on the guide's grey panel colour.
# Usage: tests/pages/screenshot.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
set -euo pipefail
build=${1:?build directory}
out=${2:?output directory}
num=${3:-97}
preview="$build/tests/pages/page_preview"
mkdir -p "$out"

Xvfb ":$num" -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    xdpyinfo -display ":$num" >/dev/null 2>&1 && break
    sleep 0.1
done

for page in util pinyin key wubi; do
    for variant in default set "set panel"; do
        # shellcheck disable=SC2086 # the variant is one or two arguments
        DISPLAY=":$num" QT_QPA_PLATFORM=xcb "$preview" "$page" $variant &
        app=$!
        sleep 1.5
        import -display ":$num" -window root -crop 520x400+0+0 +repage "$out/$page-${variant// /-}.png"
        kill "$app"
        wait "$app" 2>/dev/null || true
    done
done
echo "Shots in $out"
