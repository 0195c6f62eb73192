// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef KEYLOOM_VKPYCONFIG_H
#define KEYLOOM_VKPYCONFIG_H

#include <string>
#include <vector>

#include "keyloom/keyloom_export.h"

// Every setting of the input method, with its defaults. Construct it (so the
// defaults stand), then LoadVelkaPYConfig() fills what the files hold.
struct KEYLOOM_EXPORT VelkaPinyinConfig
{
    static constexpr int DEFAULT_FONT_SIZE = 16;

    int m_inputMethod = 1; // 1 pinyin, 2 wubi
    int m_showCandidateNumber = 5;
    bool m_doesHideStatusBar = false;
    bool m_isFontSizeEnable = false;
    int m_fontSize = DEFAULT_FONT_SIZE;
    int m_switchChineseEnglishKey = 1;
    int m_turnPageKey = 3; // bits: 1 ",." 2 "-=" 4 "[]" 8 PgUp/PgDn
    bool m_customPhraseEnable = true;
    int m_pinyinInputScheme = 1; // 1 full pinyin, 2 + shuangpin index
    bool m_doesShowCloudResult = true;
    bool m_fuzzyPinyinEnable = false;
    int m_fuzzyPinyinOption = 0; // one bit per fuzzy pair
    int m_wubiInputScheme = 1;   // 1 wubi 86, 2 wubi 98
    bool m_doesInsertWhenFourLetterOnlyOneCandudate = true;
    bool m_canPinyinWubiMixedInput = false;
    bool m_customApplicationDefaultEnglishModeEnable = true;
    std::vector<std::string> m_defaultEnglishModeApplicationNameList = {
        "qtcreator",
        "eclipse",
        "netbeans",
        "kdevelop",
        "gnome-terminal-",
        "deepin-terminal",
        "SecureCRT",
        "sublime_text",
        "java",
    };
    std::string m_lastShowSettingGuideVersion;
    std::string m_lastVersion;
    long m_lastCheckAutoUpdateTime = 0; // 64-bit
    int m_chineseEnglishStatus = 1;
    bool m_isClearUserDict = false;
    std::string m_defaultInputMethodState = "Inactive";
};

// Reloads both files and fills `config` from them; a key that is missing or
// does not parse leaves its field as it was. Always returns true.
KEYLOOM_EXPORT bool LoadVelkaPYConfig(VelkaPinyinConfig& config);

// Reloads both files, then writes every field back, replacing each file once
// and whole, merged into the file as it is on disk at that moment. Returns
// false when either file was not written: a file that exists but could not be
// read, holds a NUL byte, belongs to another user, has hard links or has
// attributes a replacement could not keep is never replaced, and nothing is
// written while another program keeps the settings locked past a few
// seconds. The other file is still written.
KEYLOOM_EXPORT bool SaveVelkaPYConfig(const VelkaPinyinConfig& config);

// Asks the running fcitx to reload its configuration ("fcitx-remote -r").
// Returns at once; the outcome is not reported.
KEYLOOM_EXPORT void ActiveVelkaPYConfig();

#endif // KEYLOOM_VKPYCONFIG_H
