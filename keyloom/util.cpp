// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyloom/util.h"

#include "keyloom/internal.h"

#include <cstring>

bool getBoolValue(const gchar* key, bool& value)
{
    if (key == nullptr) {
        return value;
    }
    // g_autoptr and g_autofree free the key file, the path and the text on every early return
    // below.
    g_autoptr(GKeyFile) keyfile = g_key_file_new();
    // The profile sits under the user's configuration directory, for example
    // ~/.config/fcitx/profile when XDG_CONFIG_HOME is unset.
    g_autofree gchar* path = g_build_filename(g_get_user_config_dir(), "fcitx", "profile", nullptr);
    // Never blocks: a FIFO or device in the profile's place counts as no file.
    int error = 0;
    if (keyloom_detail::ReadKeyFile(path, keyfile, error) != keyloom_detail::KeyFileState::Loaded) { // default stands
        return value;
    }
    g_autofree gchar* text = keyloom_detail::ReadKeyFileString(keyfile, "Profile", key); // default stands
    if (text == nullptr) {
        return value;
    }
    // Matching is exact and case-sensitive, so "true", "1" or "False " with a trailing space leave
    // the caller's default in place.
    if (std::strcmp(text, "False") == 0) {
        value = false;
    } else if (std::strcmp(text, "True") == 0) {
        value = true;
    }
    return value;
}

bool IsCurrentWidePunc()
{
    bool value = true;
    return getBoolValue("WidePunc", value);
}

bool IsCurrentFullAngle()
{
    bool value = false;
    return getBoolValue("FullWidth", value);
}
