#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
#
# Catches files that `cmake --install` misses or misplaces, a menu entry that
# fails validation or names no installed program or icon, icons of the wrong
# size, AppStream metadata that fails validation or names another entry, and
# an installed guide that breaks without the development tree.
#
# Installs the whole project into a temporary prefix and checks what a user's
# desktop gets: the guide, the library with its headers and keyloom.pc, the
# guide's desktop entry (clean under desktop-file-validate), its hicolor
# icons and its AppStream metadata (clean under appstreamcli validate). Then
# runs the installed guide offscreen until its dialog is up and ends it with
# SIGTERM: from an installed prefix the development-tree font lookup finds
# nothing, and the guide must fall back to the default font without any
# other message. (Building a program against the installed library with
# pkg-config and CMake is tests/keyloom/install_test.sh.)
#
# Usage: install_test.sh BUILD_DIR
set -euo pipefail

build=$1
work=$(mktemp -d)
guide_pid=
cleanup() {
    if [ -n "$guide_pid" ]; then
        kill -KILL "$guide_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
prefix="$work/prefix"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# --- The files, in the usual places.
guide="$prefix/bin/vkpy_guide"
[ -x "$guide" ] || fail "bin/vkpy_guide not installed"
pc=$(find "$prefix" -name keyloom.pc)
[ -n "$pc" ] || fail "keyloom.pc not installed"
libdir=$(dirname "$(dirname "$pc")")
[ -f "$libdir/libkeyloom.so" ] || fail "libkeyloom.so not installed next to keyloom.pc"
for h in keyloom.h vkpyconfig.h applicationlist.h util.h; do
    [ -f "$prefix/include/keyloom/$h" ] || fail "header keyloom/$h not installed"
done
# The guide compiles the settings code in; it must not need the library.
if ldd "$guide" | grep -q libkeyloom; then
    fail "vkpy_guide links libkeyloom"
fi

# --- The desktop entry.
entry="$prefix/share/applications/vkpy_guide.desktop"
[ -f "$entry" ] || fail "share/applications/vkpy_guide.desktop not installed"
desktop-file-validate "$entry" || fail "desktop-file-validate reports problems"
value() { # key -> value in group "Desktop Entry"
    sed -n "/^\[Desktop Entry\]/,/^\[/s/^$1=//p" "$entry"
}
for key in 'Name' 'Name\[zh_CN\]' 'Comment' 'Comment\[zh_CN\]'; do
    [ -n "$(value "$key")" ] || fail "the entry has no $key"
done
value 'Name\[zh_CN\]' | grep -q '[^ -~]' || fail "Name[zh_CN] is not Chinese"
value 'Categories' | tr ';' '\n' | grep -qx Settings || fail "Categories lack Settings"
exec_cmd=$(value Exec | cut -d' ' -f1)
[ "$prefix/bin/$exec_cmd" -ef "$guide" ] || fail "Exec '$exec_cmd' is not the installed guide"

# --- The icons: the entry's Icon in every hicolor size, each PNG of its size.
icon=$(value Icon)
sizes=0
for png in "$prefix"/share/icons/hicolor/*/apps/"$icon".png; do
    [ -f "$png" ] || fail "no hicolor icon named '$icon'"
    dir=$(basename "$(dirname "$(dirname "$png")")")
    # Width and height are the big-endian words at bytes 16 and 20.
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    [ "${w}x${h}" = "$dir" ] || fail "$png is ${w}x${h}, not $dir"
    sizes=$((sizes + 1))
done
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
    [ -f "$prefix/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon"
done

# --- The AppStream metadata: valid, and launching the installed entry.
metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
[ "$(wc -w <<<"$metainfo")" -eq 1 ] || fail "not one metainfo file in share/metainfo: '$metainfo'"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate reports problems"
grep -q "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $(basename "$entry")"
grep -q "<binary>$exec_cmd</binary>" "$metainfo" || fail "the metainfo does not provide the binary $exec_cmd"

# --- The installed guide runs and falls back to the default font.
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
mkdir -m 0700 "$XDG_RUNTIME_DIR"
"$guide" >"$work/stdout" 2>"$work/stderr" &
guide_pid=$!
# The dialog loads the settings when it is built, which creates this folder.
for _ in $(seq 300); do
    [ -d "$XDG_CONFIG_HOME/fcitx/velkapy" ] && break
    kill -0 "$guide_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -d "$XDG_CONFIG_HOME/fcitx/velkapy" ]; then
    status=0
    wait "$guide_pid" || status=$?
    guide_pid=
    fail "the installed guide did not build its dialog (status $status): $(cat "$work/stdout" "$work/stderr")"
fi
sleep 1
kill -0 "$guide_pid" 2>/dev/null || fail "the installed guide ended on its own: $(cat "$work/stderr")"
[ "$(cat "$XDG_RUNTIME_DIR/vkpy_guide.pid")" = "$guide_pid" ] || fail "the lock file does not name the installed guide"
kill -TERM "$guide_pid"
status=0
wait "$guide_pid" || status=$?
guide_pid=
[ "$status" -eq 143 ] || fail "the guide did not end by SIGTERM (status $status)"

grep -qx 'Open font file error' "$work/stderr" || fail "the font lookup did not fall back"
# Nothing but the start-up figures and the fallback line.
if grep -v -E '^(dpi|ppi|actual_dpr|dpr): [0-9.]+$|^Open font file error$' "$work/stderr"; then
    fail "unexpected messages from the installed guide (above)"
fi
[ ! -s "$work/stdout" ] || fail "unexpected output: $(cat "$work/stdout")"
[ ! -e "$XDG_CONFIG_HOME/fcitx/velkapy/vkconf" ] || fail "the guide saved settings without being finished"
echo "install test passed: $sizes icon sizes, guide, library and desktop entry in $prefix"
