// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyloom/vkpyconfig.h"

#include "keyloom/internal.h"
#include "keyloom/keyloom.h"

#include <type_traits>
#include <variant>

namespace
{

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

// Which file a key lives in.
enum class File {
    Settings,  // group "VelkaPinyin" of the settings file
    Framework, // fcitx's configuration file
};

// Values that are not a field as it stands.
enum class Derived {
    ApplicationNames, // the name list, each name followed by "/"
    PrevPageKeys,     // fcitx's page keys from the page-turn bits: written only
    NextPageKeys,
};

using Field = std::variant<int VelkaPinyinConfig::*, bool VelkaPinyinConfig::*, long VelkaPinyinConfig::*,
    std::string VelkaPinyinConfig::*, Derived>;

struct KeyEntry
{
    File file;
    const char* group;
    const char* key;
    Field field;
};

// Every key of the record, in the order a save writes them: a settings file
// that a save creates holds its keys in this order.
const KeyEntry kKeys[] = {
    {File::Settings, "VelkaPinyin", "InputMethod", &VelkaPinyinConfig::m_inputMethod},
    {File::Framework, "Output", "CandidateWordNumber", &VelkaPinyinConfig::m_showCandidateNumber},
    {File::Settings, "VelkaPinyin", "DoesHideStatusBar", &VelkaPinyinConfig::m_doesHideStatusBar},
    {File::Settings, "VelkaPinyin", "IsFontSizeEnable", &VelkaPinyinConfig::m_isFontSizeEnable},
    {File::Settings, "VelkaPinyin", "FontSize", &VelkaPinyinConfig::m_fontSize},
    {File::Settings, "VelkaPinyin", "SwitchChineseEnglishKey", &VelkaPinyinConfig::m_switchChineseEnglishKey},
    {File::Framework, "Hotkey", "PrevPageKey", Derived::PrevPageKeys},
    {File::Framework, "Hotkey", "NextPageKey", Derived::NextPageKeys},
    {File::Settings, "VelkaPinyin", "TurnPageKey", &VelkaPinyinConfig::m_turnPageKey},
    {File::Settings, "VelkaPinyin", "CustomPhraseEnable", &VelkaPinyinConfig::m_customPhraseEnable},
    {File::Settings, "VelkaPinyin", "PinyinInputScheme", &VelkaPinyinConfig::m_pinyinInputScheme},
    {File::Settings, "VelkaPinyin", "DoesShowCloudResult", &VelkaPinyinConfig::m_doesShowCloudResult},
    {File::Settings, "VelkaPinyin", "FuzzyPinyinEnable", &VelkaPinyinConfig::m_fuzzyPinyinEnable},
    {File::Settings, "VelkaPinyin", "FuzzyPinyinConfig", &VelkaPinyinConfig::m_fuzzyPinyinOption},
    {File::Settings, "VelkaPinyin", "WubiInputScheme", &VelkaPinyinConfig::m_wubiInputScheme},
    {File::Settings, "VelkaPinyin", "DoesInsertWhenFourLetterOnlyOneCandudate",
        &VelkaPinyinConfig::m_doesInsertWhenFourLetterOnlyOneCandudate},
    {File::Settings, "VelkaPinyin", "CanPinyinWubiMixedInput", &VelkaPinyinConfig::m_canPinyinWubiMixedInput},
    {File::Settings, "VelkaPinyin", "CustomApplicationDefaultEnglishModeEnable",
        &VelkaPinyinConfig::m_customApplicationDefaultEnglishModeEnable},
    {File::Settings, "VelkaPinyin", "DefaultEnglishModeApplicationNameList", Derived::ApplicationNames},
    {File::Settings, "VelkaPinyin", "LastShowSettingGuideVersion", &VelkaPinyinConfig::m_lastShowSettingGuideVersion},
    {File::Settings, "VelkaPinyin", "LastVersion", &VelkaPinyinConfig::m_lastVersion},
    {File::Settings, "VelkaPinyin", "LastCheckAutoUpdateTime", &VelkaPinyinConfig::m_lastCheckAutoUpdateTime},
    {File::Settings, "VelkaPinyin", "ChineseEnglishStatus", &VelkaPinyinConfig::m_chineseEnglishStatus},
    {File::Settings, "VelkaPinyin", "IsClearUserDict", &VelkaPinyinConfig::m_isClearUserDict},
    {File::Framework, "Program", "DefaultInputMethodState", &VelkaPinyinConfig::m_defaultInputMethodState},
};

// The store's name for a key: plain in the settings file, "sys_" + group +
// "_" + key in fcitx's.
std::string StoreName(const KeyEntry& entry)
{
    if (entry.file == File::Settings) {
        return entry.key;
    }
    return std::string("sys_") + entry.group + '_' + entry.key;
}

std::vector<std::string> SplitNames(const std::string& names)
{
    std::vector<std::string> list;
    std::string::size_type start = 0;
    while (start <= names.size()) {
        std::string::size_type slash = names.find('/', start);
        if (slash == std::string::npos) {
            slash = names.size();
        }
        if (slash > start) {
            list.push_back(names.substr(start, slash - start));
        }
        start = slash + 1;
    }
    return list;
}

std::string JoinNames(const std::vector<std::string>& list)
{
    std::string names;
    for (const std::string& name : list) {
        names += name;
        names += '/';
    }
    return names;
}

// Reads one key into its field; a key that is missing or does not parse
// leaves the field as it was.
void ReadEntry(Keyloom* store, const KeyEntry& entry, VelkaPinyinConfig& config)
{
    const std::string name = StoreName(entry);
    std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), Derived>) {
                // The page-key texts are fcitx's copy of TurnPageKey: never
                // read back.
                std::string value;
                if (member == Derived::ApplicationNames && store->GetConfig(name.c_str(), value)) {
                    config.m_defaultEnglishModeApplicationNameList = SplitNames(value);
                }
            } else {
                std::remove_reference_t<decltype(config.*member)> value {};
                if (store->GetConfig(name.c_str(), value)) {
                    config.*member = value;
                }
            }
        },
        entry.field);
}

// The text a derived key is written as.
std::string DerivedText(Derived derived, const VelkaPinyinConfig& config)
{
    switch (derived) {
    case Derived::ApplicationNames:
        return JoinNames(config.m_defaultEnglishModeApplicationNameList);
    case Derived::PrevPageKeys:
        return PageKeyText(config.m_turnPageKey, true);
    case Derived::NextPageKeys:
        return PageKeyText(config.m_turnPageKey, false);
    }
    return std::string();
}

void WriteEntry(Keyloom* store, const KeyEntry& entry, const VelkaPinyinConfig& config)
{
    const std::string name = StoreName(entry);
    std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), Derived>) {
                KeyloomPrivate::Set(*store, name.c_str(), DerivedText(member, config).c_str());
            } else if constexpr (std::is_same_v<decltype(member), std::string VelkaPinyinConfig::*>) {
                KeyloomPrivate::Set(*store, name.c_str(), (config.*member).c_str());
            } else {
                KeyloomPrivate::Set(*store, name.c_str(), config.*member);
            }
        },
        entry.field);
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
    for (const KeyEntry& entry : kKeys) {
        ReadEntry(store, entry, config);
    }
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
    for (const KeyEntry& entry : kKeys) {
        WriteEntry(store, entry, config);
    }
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
    keyloom_detail::StartReload(keyloom_detail::kFcitxRemote);
}
