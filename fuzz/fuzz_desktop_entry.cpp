// SPDX-License-Identifier: GPL-2.0-or-later
//
// Arbitrary bytes as a desktop entry, read by the application list's entry
// reader, and once more through the directory walk. What must hold:
//  - an entry is accepted only when GLib loads it and reads its Type as
//    "Application" in any ASCII case;
//  - the process name never holds a space or a "/";
//  - the walk lists the entry exactly when the reader accepts it, with the
//    same names;
//  - GLib never warns (warnings and criticals abort).

#include "fuzz_support.h"

#include "keyloom/internal.h"

namespace
{

std::string& Root()
{
    static std::string root;
    return root;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::Init();
    Root() = fuzz_support::ConfigHome() + "/applications";
    std::filesystem::create_directories(Root());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Root() + "/entry.desktop";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz_support::WriteFile(path, bytes);

    ApplicationInfo record;
    const bool accepted = keyloom_detail::ReadDesktopFile(path, record);

    g_autoptr(GKeyFile) keyfile = g_key_file_new();
    bool expected = g_key_file_load_from_data(keyfile, bytes.data(), bytes.size(), G_KEY_FILE_KEEP_COMMENTS,
        nullptr); // only the outcome matters
    if (expected) {
        const auto type = fuzz_support::OracleString(keyfile, "Desktop Entry", "Type");
        expected = type && g_ascii_strcasecmp(type->c_str(), "Application") == 0;
    }
    FUZZ_CHECK(accepted == expected, "an entry was judged wrongly");
    if (!accepted) {
        FUZZ_CHECK(record.m_appName.empty() && record.m_processName.empty(), "a rejected entry filled the record");
    }
    FUZZ_CHECK(record.m_processName.find_first_of(" /") == std::string::npos, "the process name was not cut");

    std::vector<ApplicationInfo> apps;
    FUZZ_CHECK(keyloom_detail::ListApplications(Root(), apps), "the walk could not open its root");
    FUZZ_CHECK(apps.size() == (accepted ? 1u : 0u), "the walk and the reader disagree");
    if (accepted) {
        FUZZ_CHECK(apps[0].m_appName == record.m_appName, "the walk read another name");
        FUZZ_CHECK(apps[0].m_processName == record.m_processName, "the walk read another process name");
    }
    return 0;
}
