#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
#
# Shows that the guide looks the same with and without Qt's xcb GL integration:
# walks all four steps on a private Xvfb once per setting of
# QT_XCB_GL_INTEGRATION (xcb_glx, none, and unset, which is what users get),
# grabs the window's own 32-bit pixels at each step, and the popup of a combo
# box on the first step, with xshot (alpha, so the translucent rounded corners,
# included) and compares every shot with the
# xcb_glx one pixel by pixel (ImageMagick compare -metric AE: 0 = identical).
#
# Usage: bench/gl_shots.sh GUIDE XSHOT [OUTDIR [REFDIR]]
# With REFDIR, the OUTDIR of an earlier run (another build of the guide), the
# shots of this build as users get it (unset) are also compared with REFDIR's
# xcb_glx shots: a start-up change must not change a single pixel either.
# Needs Xvfb, xdotool and ImageMagick. Do not run while the guide's tests run:
# they share the guide's single-instance lock.
set -euo pipefail

guide=$1
xshot=$2
out=${3:-$(mktemp -d /tmp/gl-shots-XXXXXX)}
ref=${4:-}
mkdir -p "$out"

runtime=$(mktemp -d /tmp/gl-shots-runtime-XXXXXX)
export XDG_RUNTIME_DIR=$runtime
mkfifo "$runtime/displayfd"
# -dpi 96: scale 1 (without Xft.dpi the guide scales by the physical DPI).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset 3>"$runtime/displayfd" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$runtime"' EXIT
read -r display <"$runtime/displayfd"
export DISPLAY=":$display"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# btn_next in window coordinates: the form's 389,515 112x38, moved by the 3 px border.
next_x=$((3 + 389 + 56))
next_y=$((3 + 515 + 19))
# combo_cand_cnt of the general page (132,100 85x27 on the page at 24,140): its
# popup is a window of its own, shot on the first step.
combo_x=$((24 + 132 + 42))
combo_y=$((140 + 100 + 13))

shoot_walk() {
    local mode=$1
    local config
    config=$(mktemp -d /tmp/gl-shots-config-XXXXXX)
    if [ "$mode" = unset ]; then
        env -u QT_XCB_GL_INTEGRATION XDG_CONFIG_HOME="$config" "$guide" >/dev/null 2>&1 &
    else
        QT_XCB_GL_INTEGRATION=$mode XDG_CONFIG_HOME="$config" "$guide" >/dev/null 2>&1 &
    fi
    local pid=$!
    local win
    win=$(xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
    sleep 1
    for step in 1 2 3 4; do
        # The pointer rests outside the window so that no hover colour is shot.
        xdotool mousemove 0 0
        sleep 0.5
        "$xshot" "$win" "$out/$mode-step$step.pam" >/dev/null
        if [ "$step" -eq 1 ]; then
            xdotool mousemove --window "$win" "$combo_x" "$combo_y" click 1
            sleep 0.5
            popup=$(xdotool search --onlyvisible --pid "$pid" | grep -vx "$win" | head -n 1)
            if [ -n "$popup" ]; then
                "$xshot" "$popup" "$out/$mode-popup.pam" >/dev/null
            fi
            # A click on the header closes the popup without choosing a row.
            xdotool mousemove --window "$win" 300 40 click 1
            sleep 0.3
        fi
        if [ "$step" -lt 4 ]; then
            xdotool mousemove --window "$win" "$next_x" "$next_y" click 1
        fi
    done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "$config"
}

for mode in xcb_glx none unset; do
    shoot_walk "$mode"
done

status=0
# A walk that did not move on would compare equal to itself: the steps must differ.
for step in 2 3 4; do
    diff=$(compare -metric AE "$out/xcb_glx-step$((step - 1)).pam" "$out/xcb_glx-step$step.pam" null: 2>&1 || true)
    if [ "$diff" = 0 ]; then
        echo "step $step looks like step $((step - 1)): the walk did not advance"
        status=1
    fi
done
modes=(none unset)
[ -n "$ref" ] && modes+=(reference)
for mode in "${modes[@]}"; do
    for step in 1 2 3 4 popup; do
        a="$out/xcb_glx-step$step.pam"
        [ "$step" = popup ] && a="$out/xcb_glx-popup.pam"
        b="${a/xcb_glx/$mode}"
        if [ "$mode" = reference ]; then
            b="${a/xcb_glx/unset}"
            a="$ref/${a##*/}"
        fi
        if [ ! -f "$a" ] || [ ! -f "$b" ]; then
            echo "$mode $step: no shot"
            status=1
            continue
        fi
        diff=$(compare -metric AE "$a" "$b" null: 2>&1 || true)
        same=bytes-differ
        cmp -s "$a" "$b" && same=byte-identical
        printf '%-9s %-6s %s differing pixels, %s\n' "$mode" "$step:" "$diff" "$same"
        [ "$diff" = 0 ] && [ "$same" = byte-identical ] || status=1
    done
done
echo "shots in $out"
exit $status
