// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef KEYLOOM_INTERNAL_H
#define KEYLOOM_INTERNAL_H

// Library-internal entry points: not exported, not installed. The exported
// functions are thin wrappers that pass fixed system paths to these, so the
// tests can run the same code on paths they own.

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

// The two page-key texts that fcitx gets for a bit set of page-turn pairs.
std::string PrevPageKeyText(int turnPageKey);
std::string NextPageKeyText(int turnPageKey);

} // namespace keyloom_detail

#endif // KEYLOOM_INTERNAL_H
