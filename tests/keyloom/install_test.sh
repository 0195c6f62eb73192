#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
#
# Installs libkeyloom into a temporary prefix, checks what a user of the
# library gets (soname, exported symbols, headers, keyloom.pc), then builds
# and runs a small program with `pkg-config --cflags --libs keyloom`, and again
# through the CMake package (find_package(Keyloom), Keyloom::keyloom).
#
# Usage: install_test.sh BUILD_DIR CXX [EXTRA_COMPILER_FLAGS...]
set -euo pipefail

build=$1
cxx=$2
shift 2
extra=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"${CMAKE:-cmake}" --install "$build/keyloom" --prefix "$prefix" >/dev/null

pc=$(find "$prefix" -name keyloom.pc)
[ -n "$pc" ] || fail "keyloom.pc not installed"
libdir=$(dirname "$(dirname "$pc")")
lib="$libdir/libkeyloom.so"
[ -f "$lib" ] || fail "libkeyloom.so not installed next to keyloom.pc"

soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libkeyloom.so" ] || fail "soname is '$soname'"

# The exported interface, exactly: nothing internal, no template code.
expected=$(sort <<'SYMBOLS'
ActiveVelkaPYConfig()
GenerateApplicationList(std::vector<ApplicationInfo, std::allocator<ApplicationInfo> >&)
IsCurrentFullAngle()
IsCurrentWidePunc()
Keyloom::GetConfig(char const*, bool&)
Keyloom::GetConfig(char const*, int&)
Keyloom::GetConfig(char const*, long&)
Keyloom::GetConfig(char const*, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&)
Keyloom::GetInstance()
Keyloom::LoadFile()
Keyloom::SetConfig(char const*, bool)
Keyloom::SetConfig(char const*, char const*)
Keyloom::SetConfig(char const*, int)
Keyloom::SetConfig(char const*, long)
Keyloom::~Keyloom()
LoadVelkaPYConfig(VelkaPinyinConfig&)
SaveVelkaPYConfig(VelkaPinyinConfig const&)
getBoolValue(char const*, bool&)
SYMBOLS
)
# Sanitizer builds add their own instrumentation symbols; leave those out.
actual=$(nm -DC --defined-only "$lib" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
    grep -v -E '^(__asan|__ubsan|__sanitizer|__odr_asan|___asan)' | sort -u)
if [ "$actual" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    fail "exported symbols differ (< expected, > actual)"
fi

for h in keyloom.h vkpyconfig.h applicationlist.h util.h keyloom_export.h; do
    [ -f "$prefix/include/keyloom/$h" ] || fail "header keyloom/$h not installed"
done
[ ! -e "$prefix/include/keyloom/internal.h" ] || fail "internal header installed"

cat >"$work/user.cpp" <<'CPP'
#include <keyloom/applicationlist.h>
#include <keyloom/keyloom.h>
#include <keyloom/util.h>
#include <keyloom/vkpyconfig.h>

#include <cstdio>

int main()
{
    VelkaPinyinConfig config;
    if (!LoadVelkaPYConfig(config) || config.m_fontSize != VelkaPinyinConfig::DEFAULT_FONT_SIZE) {
        return 1;
    }
    config.m_fontSize = 30;
    if (!SaveVelkaPYConfig(config)) {
        return 2;
    }
    VelkaPinyinConfig again;
    LoadVelkaPYConfig(again);
    int fontSize = 0;
    Keyloom* store = Keyloom::GetInstance();
    if (again.m_fontSize != 30 || !store->GetConfig("FontSize", fontSize) || fontSize != 30) {
        return 3;
    }
    store->SetConfig("sys_Output_CandidateWordNumber", 8);
    std::vector<ApplicationInfo> apps;
    GenerateApplicationList(apps);
    if (!IsCurrentWidePunc() || IsCurrentFullAngle()) {
        return 4;
    }
    std::printf("ok\n");
    return 0;
}
CPP

# shellcheck disable=SC2046 # pkg-config's output is meant to be split
"$cxx" -std=c++17 -Wall -Wextra -Werror "${extra[@]}" "$work/user.cpp" -o "$work/user" \
    $(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs keyloom) ||
    fail "the program does not build against the installed library"

out=$(LD_LIBRARY_PATH="$libdir" XDG_CONFIG_HOME="$work/config" "$work/user") ||
    fail "the program failed (exit $?)"
[ "$out" = "ok" ] || fail "unexpected output '$out'"
grep -qx 'FontSize=30' "$work/config/fcitx/velkapy/vkconf" || fail "settings file not written"
grep -qx 'CandidateWordNumber=8' "$work/config/fcitx/config" || fail "fcitx's file not written"
# Captured first: grep -q closing the pipe early would fail the pipeline.
libs=$(LD_LIBRARY_PATH="$libdir" ldd "$work/user")
grep -qF "$libdir/libkeyloom.so" <<<"$libs" || fail "the program did not use the installed library"

# The same program through the CMake package: find_package(Keyloom CONFIG)
# from the prefix, linked to Keyloom::keyloom.
mkdir -p "$work/cmake-user"
cat >"$work/cmake-user/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(user LANGUAGES CXX)
find_package(Keyloom 1.0 CONFIG REQUIRED)
add_executable(user ../user.cpp)
target_compile_features(user PRIVATE cxx_std_17)
target_link_libraries(user PRIVATE Keyloom::keyloom)
CMAKE
"${CMAKE:-cmake}" -S "$work/cmake-user" -B "$work/cmake-user/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror ${extra[*]}" \
    -DCMAKE_EXE_LINKER_FLAGS="${extra[*]}" >/dev/null || fail "find_package(Keyloom) does not configure"
"${CMAKE:-cmake}" --build "$work/cmake-user/build" >/dev/null || fail "the program does not build through Keyloom::keyloom"
rm -rf "$work/config"
out=$(XDG_CONFIG_HOME="$work/config" "$work/cmake-user/build/user") || fail "the CMake-built program failed (exit $?)"
[ "$out" = "ok" ] || fail "unexpected output '$out' from the CMake-built program"
libs=$(ldd "$work/cmake-user/build/user")
grep -qF "$libdir/libkeyloom.so" <<<"$libs" || fail "the CMake-built program did not use the installed library"

echo "install test passed: $lib"
