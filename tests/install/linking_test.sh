#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
#
# Runs the README's "Linking" section as a user would: its shell blocks, in
# order, with its C++ block saved as app.cpp, in a copy of the source tree
# (without build directories) and with a temporary $HOME. Catches a README
# whose commands fail or drifted from the build, an install of the library
# that builds more than the library, a keyloom.pc that breaks a user's build,
# and a program that builds but cannot find libkeyloom.so when it starts.
#
# Usage: linking_test.sh SOURCE_DIR
set -euo pipefail

source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The section runs from its heading to the next heading of any level; its
# fenced blocks are written out by language.
awk -v sh="$work/commands.sh" -v cpp="$work/app.cpp" '
    /^#+ / { in_section = ($0 == "### Linking") }
    !in_section { next }
    /^```/ && lang == "" { lang = substr($0, 4); next }
    /^```$/ { lang = ""; next }
    lang == "sh" { print > sh }
    lang == "cpp" { print > cpp }
' "$source/README.md"
[ -s "$work/commands.sh" ] || fail "the README's Linking section has no sh block"
[ -s "$work/app.cpp" ] || fail "the README's Linking section has no cpp block"
grep -q '^cmake --install ' "$work/commands.sh" || fail "the Linking commands install nothing"
grep -q '^\./app$' "$work/commands.sh" || fail "the Linking commands do not run ./app"

tree="$work/tree"
mkdir "$tree"
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
cp "$work/app.cpp" "$tree/app.cpp"

home="$work/home"
mkdir -p "$home"
# The user's shell, with nothing of this build's environment; a private
# session bus, so that the program's reload request reaches no fcitx.
start=$SECONDS
(cd "$tree" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME -u PKG_CONFIG_PATH \
    -u LD_LIBRARY_PATH -u CMAKE_BUILD_PARALLEL_LEVEL HOME="$home" \
    dbus-run-session -- bash -euo pipefail "$work/commands.sh") >"$work/log" 2>&1 ||
    fail "the Linking commands failed:$(printf '\n%s' "$(cat "$work/log")")"
seconds=$((SECONDS - start))

# Building the one target compiled the library and nothing else.
objects=$(cd "$tree/build/plain" && find . -name '*.o' | sort)
[ -n "$objects" ] || fail "no object files in build/plain"
if grep -v '^\./keyloom/' <<<"$objects"; then
    fail "building the library compiled the files above as well"
fi
[ ! -e "$tree/build/plain/ui_setting/vkpy_guide" ] || fail "building the library built the guide"

lib="$home/.local/lib/libkeyloom.so"
[ -f "$lib" ] || fail "libkeyloom.so not in \$HOME/.local/lib"
[ -f "$home/.local/include/keyloom/vkpyconfig.h" ] || fail "headers not in \$HOME/.local/include/keyloom"
pc="$home/.local/lib/pkgconfig/keyloom.pc"
[ -f "$pc" ] || fail "keyloom.pc not in \$HOME/.local/lib/pkgconfig"
if grep -E '^Libs:.*rpath' "$pc"; then
    fail "keyloom.pc carries a run path"
fi

# The program found the installed library through its own run path.
app="$tree/app"
[ -x "$app" ] || fail "no ./app"
libs=$(env -u LD_LIBRARY_PATH ldd "$app")
grep -qF "$lib" <<<"$libs" || fail "./app does not load $lib: $libs"
settings="$home/.config/fcitx/velkapy/vkconf"
[ -f "$settings" ] || fail "./app wrote no $settings"
grep -qx 'FontSize=20' "$settings" || fail "./app did not save FontSize=20: $(cat "$settings")"
echo "linking test passed: the README's commands built, installed and ran ./app in ${seconds}s"
