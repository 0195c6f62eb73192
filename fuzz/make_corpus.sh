#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Regenerates the seed corpus under fuzz/corpus/ (committed; run by hand).
# Seeds: fcitx's own configuration file and profile, as fcitx writes them on
# its first start, the desktop entries of the installed Debian packages, and
# the malformed files that the library must survive.
set -euo pipefail
cd "$(dirname "$0")"
out=corpus
# Inputs that fuzzing found (named after their fault) stay beside these.
mkdir -p "$out"/{fuzz_get_set,fuzz_load_save,fuzz_desktop_entry,fuzz_profile}

# Let fcitx write its defaults into a private configuration home.
home=$(mktemp -d)
cfg=$(mktemp -d)
trap 'rm -rf "$home" "$cfg"' EXIT
XDG_CONFIG_HOME=$cfg HOME=$home dbus-run-session -- xvfb-run -a timeout 5 fcitx -D >/dev/null 2>&1 || true
fcitx_config=$cfg/fcitx/config
fcitx_profile=$cfg/fcitx/profile
[ -s "$fcitx_config" ] && [ -s "$fcitx_profile" ] || { echo "fcitx wrote no config/profile" >&2; exit 1; }

settings_good='[VelkaPinyin]
InputMethod=2
DoesHideStatusBar=true
IsFontSizeEnable=true
FontSize=30
TurnPageKey=5
FuzzyPinyinConfig=4095
DefaultEnglishModeApplicationNameList=a//b/
LastVersion=2.1 beta
LastCheckAutoUpdateTime=4294967296
ChineseEnglishStatus=4294967297
# a user comment
UnknownKey=kept
'

# Malformed files, each of a kind that GLib refuses.
declare -A malformed=(
    [bom]=$'\xef\xbb\xbf[VelkaPinyin]\nInputMethod=2\n'
    [no_equals]=$'[VelkaPinyin]\nInputMethod 2\n'
    [open_group]=$'[VelkaPinyin\nInputMethod=2\n'
    [binary]=$'\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03\x00>\x00'
    [not_utf8_value]=$'[VelkaPinyin]\nLastVersion=1.0\xff\xfe\nInputMethod=2\n'
    [key_before_group]=$'InputMethod=2\n[VelkaPinyin]\n'
)

# fuzz_load_save: flag byte, settings length (2 bytes, little endian),
# settings bytes, fcitx's file.
header() { # flags settings-length
    printf "\\x$(printf %02x "$1")\\x$(printf %02x $(($2 & 255)))\\x$(printf %02x $(($2 >> 8)))"
}
pack() { # flags settings framework > file
    header "$1" ${#2}
    printf '%s' "$2"
    printf '%s' "$3"
}
LC_ALL=C
cfg_text=$(cat "$fcitx_config"; echo x)
cfg_text=${cfg_text%x}
ls_dir=$out/fuzz_load_save
pack 0 "" "" > "$ls_dir/no_files"
pack 2 "" "$cfg_text" > "$ls_dir/fcitx_only"
pack 3 "$settings_good" "$cfg_text" > "$ls_dir/both"
pack 15 "$settings_good" "$cfg_text" > "$ls_dir/link_0600"
pack 3 $'[VelkaPinyin]\nDefaultEnglishModeApplicationNameList=\nTurnPageKey=0\n' "" > "$ls_dir/empty_list"
pack 3 "$settings_good" $'[Output\nCandidateWordNumber=5\n' > "$ls_dir/fcitx_open_group"
for kind in "${!malformed[@]}"; do
    pack 3 "${malformed[$kind]}" "$cfg_text" > "$ls_dir/settings_$kind"
    fcitx_kind=${malformed[$kind]//VelkaPinyin/Output}
    pack 3 "$settings_good" "${fcitx_kind//InputMethod/CandidateWordNumber}" > "$ls_dir/fcitx_$kind"
done
# The library tests' binary file: 512 bytes, byte i = 37 * i mod 256 (NULs
# included, so it cannot pass through a shell variable).
binary512() {
    local i
    for i in $(seq 0 511); do
        printf "\\$(printf %03o $(((i * 37) & 255)))"
    done
}
{ header 3 512; binary512; printf '%s' "$cfg_text"; } > "$ls_dir/settings_binary512"
{ header 3 ${#settings_good}; printf '%s' "$settings_good"; binary512; } > "$ls_dir/fcitx_binary512"

# fuzz_get_set: flag byte, then one operation per line.
gs_dir=$out/fuzz_get_set
printf '\x00%s' $'sInputMethod\thello\nSInputMethod\nIInputMethod\nLLastCheckAutoUpdateTime\n' > "$gs_dir/plain"
printf '\x00%s' $'bsys_Output_HalfPuncAfterNumber\t0\nBsys_Output_HalfPuncAfterNumber\nisys_Output_CandidateWordNumber\t-1\nLsys_Output_CandidateWordNumber\n' > "$gs_dir/prefixed"
printf '\x00%s' $'sLine\\nFeed\tx\nssys_Output\tx\nssys__Key\tx\ns(null)\tx\nsLastVersion\t(null)\nsLastVersion\t1.0\\377\nsKey[de]\tx\n' > "$gs_dir/refused_names"
printf '\x00%s' $'sLastVersion\t leading and trailing \nsLastVersion\ttwo\\nlines\\tand tab\nlLastCheckAutoUpdateTime\t9223372036854775807\niChineseEnglishStatus\t-2147483648\n' > "$gs_dir/values"
printf '\x03%s' $'sInputMethod\tx\nbsys_Hotkey_Flag\t1\nr\nSInputMethod\n' > "$gs_dir/no_files"
printf '\x04%s' $'isys_Output_CandidateWordNumber\t9\nIsys_Output_CandidateWordNumber\nsInputMethod\t3\n' > "$gs_dir/fcitx_malformed"
printf '\x00%s' $'sLastVersion\t\\f1.0\nSLastVersion\nssys_Program_DefaultInputMethodState\t\\fActive\n' > "$gs_dir/leading_form_feed"
printf '\x00%s' $'sabc_Group_Key\tv\nssys_Hotkey_Prev_Page\tv\nsabc_\tv\nSabc_\n' > "$gs_dir/routing"

# fuzz_desktop_entry: the machine's entries and hand-made odd ones.
de_dir=$out/fuzz_desktop_entry
for f in /usr/share/applications/*.desktop; do
    cp "$f" "$de_dir/"
done
printf '%s' $'[Desktop Entry]\nType=application\nName=Lower\nExec=env VAR=1 prog\n' > "$de_dir/lower_type"
printf '%s' $'[Desktop Entry]\nType=Application\nName=Bad\\(escape\\\nExec=/usr/bin/tool\\\n' > "$de_dir/bad_escape"
printf '%s' $'[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n' > "$de_dir/link"
printf '%s' $'[Desktop Entry]\nType=Application\nExec=/usr/bin/xterm\n' > "$de_dir/no_name"
printf '%s' $'[Desktop Entry]\nType=Application\nName=Space\nExec= /usr/bin/tool\n' > "$de_dir/exec_space"
printf '%s' $'[Desktop Entry]\nType=Application\nName=Quoted\nExec="/opt/my app/bin/run" %U\n' > "$de_dir/exec_quoted"
head -c 600 /usr/bin/true > "$de_dir/elf_binary"
binary512 > "$de_dir/binary512"
for kind in bom no_equals open_group binary; do
    printf '%s' "${malformed[$kind]}" > "$de_dir/malformed_$kind"
done

# fuzz_profile: fcitx's own profile and variants of its two keys.
pr_dir=$out/fuzz_profile
cp "$fcitx_profile" "$pr_dir/fcitx_default"
binary512 > "$pr_dir/binary512"
printf '%s' $'[Profile]\nWidePunc=False\nFullWidth=True\nUseRemind=True\n' > "$pr_dir/both_set"
printf '%s' $'[Profile]\nWidePunc=false\nFullWidth=true\n' > "$pr_dir/lower_case"
printf '%s' $'[Profile]\nWidePunc=Fal\\(se\\\nFullWidth=True\\\n' > "$pr_dir/bad_escape"
printf '%s' $'[Other]\nWidePunc=False\nFullWidth=True\n' > "$pr_dir/other_group"
for kind in bom open_group; do
    printf '%s' "${malformed[$kind]}" | sed 's/VelkaPinyin/Profile/' > "$pr_dir/malformed_$kind"
done
echo "corpus written to fuzz/$out"
