// SPDX-License-Identifier: GPL-2.0-or-later
//
// Arbitrary bytes as the settings file and as fcitx's configuration file, then
// a load and a save of the settings record. What must hold for any input:
//  - the save reports success exactly when both files loaded (or were absent);
//  - a file that exists but did not load is left byte for byte;
//  - every file the save wrote loads again, keeps its permission bits, and a
//    settings file that was a symbolic link is still one;
//  - a second load gives the same record, and saving that record again
//    changes no group, key or value.
//
// Input layout: one flag byte (bit 0: settings file present, bit 1: fcitx's
// file present, bit 2: the settings file is a link to another file, bit 3:
// the settings file has mode 0600 instead of 0644), the length of the
// settings file as two little-endian bytes, its bytes, then fcitx's file.

#include "fuzz_support.h"

#include "keyloom/vkpyconfig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace
{

struct Paths
{
    std::string settings;       // where the library looks
    std::string settingsTarget; // the file behind the link, when there is one
    std::string framework;
};

Paths MakePaths()
{
    const std::string dir = fuzz_support::FcitxDir();
    return {dir + "/velkapy/vkconf", dir + "/velkapy/vkconf.target", dir + "/config"};
}

void CheckSameRecord(const VelkaPinyinConfig& a, const VelkaPinyinConfig& b)
{
#define SAME(field) FUZZ_CHECK(a.field == b.field, "a second load differs in " #field)
    SAME(m_inputMethod);
    SAME(m_showCandidateNumber);
    SAME(m_doesHideStatusBar);
    SAME(m_isFontSizeEnable);
    SAME(m_fontSize);
    SAME(m_switchChineseEnglishKey);
    SAME(m_turnPageKey);
    SAME(m_customPhraseEnable);
    SAME(m_pinyinInputScheme);
    SAME(m_doesShowCloudResult);
    SAME(m_fuzzyPinyinEnable);
    SAME(m_fuzzyPinyinOption);
    SAME(m_wubiInputScheme);
    SAME(m_doesInsertWhenFourLetterOnlyOneCandudate);
    SAME(m_canPinyinWubiMixedInput);
    SAME(m_customApplicationDefaultEnglishModeEnable);
    SAME(m_defaultEnglishModeApplicationNameList);
    SAME(m_lastShowSettingGuideVersion);
    SAME(m_lastVersion);
    SAME(m_lastCheckAutoUpdateTime);
    SAME(m_chineseEnglishStatus);
    SAME(m_isClearUserDict);
    SAME(m_defaultInputMethodState);
#undef SAME
}

// The groups, keys and values of a key file, without its comments and
// without carriage returns at the ends of lines; the raw bytes when it does
// not load. GLib drops one carriage return from the end of every line it
// reads, and writes the values of keys it was not asked to change as they
// stand: a value (or comment) ending in several of them loses one at every
// load and save. That is GLib's way with line ends, not a lost setting.
std::string Content(const std::string& path)
{
    g_autoptr(GKeyFile) keyfile = g_key_file_new();
    if (!g_key_file_load_from_file(keyfile, path.c_str(), G_KEY_FILE_NONE, nullptr)) { // compared as bytes
        return fuzz_support::ReadFile(path).value_or(std::string("<no file>"));
    }
    g_autofree gchar* text = g_key_file_to_data(keyfile, nullptr, nullptr);
    std::string content;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r') {
            const char* end = p;
            while (*end == '\r') {
                ++end;
            }
            if (*end == '\n' || *end == '\0') {
                p = end - 1;
                continue;
            }
        }
        content += *p;
    }
    return content;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    FUZZ_CHECK(stat(path.c_str(), &st) == 0, path.c_str());
    return st.st_mode & 07777;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const uint8_t flags = data[0];
    const bool settingsPresent = flags & 1;
    const bool frameworkPresent = flags & 2;
    const bool settingsIsLink = flags & 4;
    const mode_t settingsMode = (flags & 8) ? 0600 : 0644;
    const size_t rest = size - 3;
    const size_t settingsLength = std::min<size_t>(data[1] | (data[2] << 8), rest);
    const std::string settingsBytes(reinterpret_cast<const char*>(data) + 3, settingsLength);
    const std::string frameworkBytes(reinterpret_cast<const char*>(data) + 3 + settingsLength, rest - settingsLength);

    const Paths paths = MakePaths();
    fuzz_support::RemoveFile(paths.settings);
    fuzz_support::RemoveFile(paths.settingsTarget);
    fuzz_support::RemoveFile(paths.framework);

    const std::string settingsFile = settingsPresent && settingsIsLink ? paths.settingsTarget : paths.settings;
    if (settingsPresent) {
        fuzz_support::WriteFile(settingsFile, settingsBytes);
        FUZZ_CHECK(chmod(settingsFile.c_str(), settingsMode) == 0, "chmod");
        if (settingsIsLink) {
            FUZZ_CHECK(symlink("vkconf.target", paths.settings.c_str()) == 0, "symlink");
        }
    }
    if (frameworkPresent) {
        fuzz_support::WriteFile(paths.framework, frameworkBytes);
    }
    const bool settingsLoads = !settingsPresent || fuzz_support::KeyFileLoads(paths.settings);
    const bool frameworkLoads = !frameworkPresent || fuzz_support::KeyFileLoads(paths.framework);

    VelkaPinyinConfig first;
    FUZZ_CHECK(LoadVelkaPYConfig(first), "load reported failure");
    const bool saved = SaveVelkaPYConfig(first);
    FUZZ_CHECK(saved == (settingsLoads && frameworkLoads), "the save result does not match what loaded");

    if (settingsLoads) {
        FUZZ_CHECK(fuzz_support::KeyFileLoads(paths.settings), "the saved settings file does not load");
    } else {
        FUZZ_CHECK(fuzz_support::ReadFile(settingsFile) == settingsBytes, "a settings file that did not load changed");
    }
    if (frameworkLoads) {
        FUZZ_CHECK(fuzz_support::KeyFileLoads(paths.framework), "the saved fcitx file does not load");
    } else {
        FUZZ_CHECK(
            fuzz_support::ReadFile(paths.framework) == frameworkBytes, "an fcitx file that did not load changed");
    }
    if (settingsPresent) {
        FUZZ_CHECK(ModeOf(settingsFile) == settingsMode, "the settings file lost its permission bits");
        if (settingsIsLink) {
            struct stat st;
            FUZZ_CHECK(lstat(paths.settings.c_str(), &st) == 0 && S_ISLNK(st.st_mode), "the link was replaced");
        }
    }

    VelkaPinyinConfig second;
    FUZZ_CHECK(LoadVelkaPYConfig(second), "load reported failure");
    CheckSameRecord(first, second);

    // The save has reached a fixed point: doing it again changes no group,
    // key or value (see Content() for line ends).
    const std::string settingsAfter = Content(settingsFile);
    const std::string frameworkAfter = Content(paths.framework);
    FUZZ_CHECK(SaveVelkaPYConfig(second) == saved, "a second save gave another result");
    FUZZ_CHECK(Content(settingsFile) == settingsAfter, "a second save changed the settings file");
    FUZZ_CHECK(Content(paths.framework) == frameworkAfter, "a second save changed fcitx's file");
    return 0;
}
