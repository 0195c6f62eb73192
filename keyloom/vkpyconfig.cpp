// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyloom/vkpyconfig.h"

#include "keyloom/internal.h"
#include "keyloom/keyloom.h"

namespace
{

// Where fcitx's reload request comes from.
constexpr char kFcitxRemote[] = "/usr/bin/fcitx-remote";

// The pieces each page-turn bit adds, in bit order 1, 2, 4, 8.
struct PageKeyPiece
{
    int bit;
    const char* prev;
    const char* next;
};
constexpr PageKeyPiece kPageKeyPieces[] = {
    {1, ",", "."},
    {2, "-", "="},
    {4, "[", "]"},
    {8, "PGUP", "PGDN"},
};

std::string PageKeyText(int turnPageKey, bool previous)
{
    std::string text;
    for (const PageKeyPiece& piece : kPageKeyPieces) {
        if (turnPageKey & piece.bit) {
            text += previous ? piece.prev : piece.next;
            text += ' ';
        }
    }
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

void ReadInt(Keyloom* store, const char* key, int& field)
{
    int value = 0;
    if (store->GetConfig(key, value)) {
        field = value;
    }
}

void ReadLong(Keyloom* store, const char* key, long& field)
{
    long value = 0;
    if (store->GetConfig(key, value)) {
        field = value;
    }
}

void ReadBool(Keyloom* store, const char* key, bool& field)
{
    bool value = false;
    if (store->GetConfig(key, value)) {
        field = value;
    }
}

void ReadString(Keyloom* store, const char* key, std::string& field)
{
    std::string value;
    if (store->GetConfig(key, value)) {
        field = value;
    }
}

} // namespace

namespace keyloom_detail
{

std::string PrevPageKeyText(int turnPageKey)
{
    return PageKeyText(turnPageKey, true);
}

std::string NextPageKeyText(int turnPageKey)
{
    return PageKeyText(turnPageKey, false);
}

bool StartReload(const char* program)
{
    if (program == nullptr) {
        return false;
    }
    gchar* argv[] = {const_cast<gchar*>(program), const_cast<gchar*>("-r"), nullptr};
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself, so
    // nothing is left to wait for.
    return g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
        nullptr); // a failure to start is not reported
}

} // namespace keyloom_detail

bool LoadVelkaPYConfig(VelkaPinyinConfig& config)
{
    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();

    ReadInt(store, "InputMethod", config.m_inputMethod);
    ReadInt(store, "sys_Output_CandidateWordNumber", config.m_showCandidateNumber);
    ReadBool(store, "DoesHideStatusBar", config.m_doesHideStatusBar);
    ReadBool(store, "IsFontSizeEnable", config.m_isFontSizeEnable);
    ReadInt(store, "FontSize", config.m_fontSize);
    ReadInt(store, "SwitchChineseEnglishKey", config.m_switchChineseEnglishKey);
    ReadInt(store, "TurnPageKey", config.m_turnPageKey);
    ReadBool(store, "CustomPhraseEnable", config.m_customPhraseEnable);
    ReadInt(store, "PinyinInputScheme", config.m_pinyinInputScheme);
    ReadBool(store, "DoesShowCloudResult", config.m_doesShowCloudResult);
    ReadBool(store, "FuzzyPinyinEnable", config.m_fuzzyPinyinEnable);
    ReadInt(store, "FuzzyPinyinConfig", config.m_fuzzyPinyinOption);
    ReadInt(store, "WubiInputScheme", config.m_wubiInputScheme);
    ReadBool(store, "DoesInsertWhenFourLetterOnlyOneCandudate", config.m_doesInsertWhenFourLetterOnlyOneCandudate);
    ReadBool(store, "CanPinyinWubiMixedInput", config.m_canPinyinWubiMixedInput);
    ReadBool(store, "CustomApplicationDefaultEnglishModeEnable", config.m_customApplicationDefaultEnglishModeEnable);

    std::string names;
    if (store->GetConfig("DefaultEnglishModeApplicationNameList", names)) {
        config.m_defaultEnglishModeApplicationNameList.clear();
        std::string::size_type start = 0;
        while (start <= names.size()) {
            std::string::size_type slash = names.find('/', start);
            if (slash == std::string::npos) {
                slash = names.size();
            }
            if (slash > start) {
                config.m_defaultEnglishModeApplicationNameList.push_back(names.substr(start, slash - start));
            }
            start = slash + 1;
        }
    }

    ReadString(store, "LastShowSettingGuideVersion", config.m_lastShowSettingGuideVersion);
    ReadString(store, "LastVersion", config.m_lastVersion);
    ReadLong(store, "LastCheckAutoUpdateTime", config.m_lastCheckAutoUpdateTime);
    ReadInt(store, "ChineseEnglishStatus", config.m_chineseEnglishStatus);
    ReadBool(store, "IsClearUserDict", config.m_isClearUserDict);
    ReadString(store, "sys_Program_DefaultInputMethodState", config.m_defaultInputMethodState);
    return true;
}

bool keyloom_detail::SaveRecord(const VelkaPinyinConfig& config, SaveResult& result)
{
    Keyloom* store = Keyloom::GetInstance();
    store->LoadFile();

    // The keys only change the store's memory here; Commit() then writes each
    // file once, so a kill leaves each file wholly old or wholly new. A file
    // that is refused does not keep the other from being written.
    KeyloomPrivate::BeginBatch(*store);
    auto set = [&](const char* key, auto value) { KeyloomPrivate::Set(*store, key, value); };

    set("InputMethod", config.m_inputMethod);
    set("sys_Output_CandidateWordNumber", config.m_showCandidateNumber);
    set("DoesHideStatusBar", config.m_doesHideStatusBar);
    set("IsFontSizeEnable", config.m_isFontSizeEnable);
    set("FontSize", config.m_fontSize);
    set("SwitchChineseEnglishKey", config.m_switchChineseEnglishKey);

    const std::string prevPageKey = keyloom_detail::PrevPageKeyText(config.m_turnPageKey);
    const std::string nextPageKey = keyloom_detail::NextPageKeyText(config.m_turnPageKey);
    set("sys_Hotkey_PrevPageKey", prevPageKey.c_str());
    set("sys_Hotkey_NextPageKey", nextPageKey.c_str());

    set("TurnPageKey", config.m_turnPageKey);
    set("CustomPhraseEnable", config.m_customPhraseEnable);
    set("PinyinInputScheme", config.m_pinyinInputScheme);
    set("DoesShowCloudResult", config.m_doesShowCloudResult);
    set("FuzzyPinyinEnable", config.m_fuzzyPinyinEnable);
    set("FuzzyPinyinConfig", config.m_fuzzyPinyinOption);
    set("WubiInputScheme", config.m_wubiInputScheme);
    set("DoesInsertWhenFourLetterOnlyOneCandudate", config.m_doesInsertWhenFourLetterOnlyOneCandudate);
    set("CanPinyinWubiMixedInput", config.m_canPinyinWubiMixedInput);
    set("CustomApplicationDefaultEnglishModeEnable", config.m_customApplicationDefaultEnglishModeEnable);

    std::string names;
    for (const std::string& name : config.m_defaultEnglishModeApplicationNameList) {
        names += name;
        names += '/';
    }
    set("DefaultEnglishModeApplicationNameList", names.c_str());

    set("LastShowSettingGuideVersion", config.m_lastShowSettingGuideVersion.c_str());
    set("LastVersion", config.m_lastVersion.c_str());
    set("LastCheckAutoUpdateTime", config.m_lastCheckAutoUpdateTime);
    set("ChineseEnglishStatus", config.m_chineseEnglishStatus);
    set("IsClearUserDict", config.m_isClearUserDict);
    set("sys_Program_DefaultInputMethodState", config.m_defaultInputMethodState.c_str());

    KeyloomPrivate::Commit(*store, result);
    return result.ok();
}

bool SaveVelkaPYConfig(const VelkaPinyinConfig& config)
{
    keyloom_detail::SaveResult result;
    return keyloom_detail::SaveRecord(config, result);
}

void ActiveVelkaPYConfig()
{
    keyloom_detail::StartReload(kFcitxRemote);
}
