// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef KEYLOOM_INTERNAL_H
#define KEYLOOM_INTERNAL_H

// Library-internal entry points: not exported, not installed. The exported
// functions are thin wrappers that pass fixed system paths to these, so the
// tests can run the same code on paths they own.

#include <glib.h>

#include <cstring>
#include <string>
#include <vector>

#include "keyloom/applicationlist.h"
#include "keyloom/keyloom.h"

// Writes through the store with a result, for SaveVelkaPYConfig().
struct KeyloomPrivate
{
    static bool Set(Keyloom& store, const char* key, const char* value) { return store.SetString(key, value); }
    static bool Set(Keyloom& store, const char* key, bool value) { return store.SetBool(key, value); }
    static bool Set(Keyloom& store, const char* key, int value) { return store.SetLong(key, value); }
    static bool Set(Keyloom& store, const char* key, long value) { return store.SetLong(key, value); }
};

namespace keyloom_detail
{

// Starts `program` with the single argument "-r", without waiting for it.
// Returns whether the program could be started.
bool StartReload(const char* program);

// GenerateApplicationList() on another root directory.
bool ListApplications(const std::string& root, std::vector<ApplicationInfo>& apps);

// Depth-first walk of `dir`: appends the paths of the non-hidden files whose
// names end in `ext`. False when `dir` cannot be opened.
bool traverse_dir(const std::string& dir, const std::string& ext, std::vector<std::string>& paths);

// Fills `record` from a desktop entry; true when it is of type Application.
bool ReadDesktopFile(const std::string& path, ApplicationInfo& record);

// g_key_file_get_string() for values that GLib can interpret: null for a
// missing key and for a value with an invalid escape sequence or a trailing
// backslash. GLib returns such a value half unescaped together with an
// error, and when an invalid escape comes before a trailing backslash it
// also logs a warning (it sets its error twice).
inline gchar* ReadKeyFileString(GKeyFile* keyfile, const char* group, const char* key)
{
    g_autofree gchar* raw = g_key_file_get_value(keyfile, group, key, nullptr); // missing: null
    if (raw == nullptr) {
        return nullptr;
    }
    for (const gchar* p = raw; *p != '\0'; ++p) {
        if (*p == '\\') {
            ++p;
            if (*p == '\0' || std::strchr("sntr\\", *p) == nullptr) {
                return nullptr;
            }
        }
    }
    return g_key_file_get_string(keyfile, group, key, nullptr); // interpretable: cannot fail
}

// The two page-key texts that fcitx gets for a bit set of page-turn pairs.
std::string PrevPageKeyText(int turnPageKey);
std::string NextPageKeyText(int turnPageKey);

} // namespace keyloom_detail

#endif // KEYLOOM_INTERNAL_H
