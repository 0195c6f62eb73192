// SPDX-License-Identifier: GPL-2.0-or-later
//
// Arbitrary bytes as fcitx's profile, read by the two profile queries. What
// must hold:
//  - a query answers "True" / "False" exactly as GLib reads the key from
//    group "Profile", and gives its default for anything else (no file
//    content, other spellings, a broken file);
//  - getBoolValue() returns what it leaves in its argument;
//  - GLib never warns (warnings and criticals abort).

#include "fuzz_support.h"

#include "keyloom/util.h"

namespace
{

// The answer for `key` with `fallback` when the profile says nothing usable.
bool Expected(const std::string& bytes, const char* key, bool fallback)
{
    g_autoptr(GKeyFile) keyfile = g_key_file_new();
    if (!g_key_file_load_from_data(keyfile, bytes.data(), bytes.size(), G_KEY_FILE_KEEP_COMMENTS,
            nullptr)) { // a broken profile gives the default
        return fallback;
    }
    const auto text = fuzz_support::OracleString(keyfile, "Profile", key);
    if (text == "True") {
        return true;
    }
    if (text == "False") {
        return false;
    }
    return fallback;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz_support::WriteFile(fuzz_support::FcitxDir() + "/profile", bytes);

    FUZZ_CHECK(IsCurrentWidePunc() == Expected(bytes, "WidePunc", true), "wrong wide punctuation state");
    FUZZ_CHECK(IsCurrentFullAngle() == Expected(bytes, "FullWidth", false), "wrong full-width state");

    for (const bool fallback : {false, true}) {
        bool value = fallback;
        const bool result = getBoolValue("UseRemind", value);
        FUZZ_CHECK(result == value, "the result and the value left differ");
        FUZZ_CHECK(result == Expected(bytes, "UseRemind", fallback), "wrong state of another key");
    }
    return 0;
}
