// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef KEYLOOM_KEYLOOM_H
#define KEYLOOM_KEYLOOM_H

#include <glib.h>

#include <string>

#include "keyloom/keyloom_export.h"

// The process-wide key-file store. It holds the input method's settings file
// (group "VelkaPinyin") and fcitx's configuration file in memory and gives
// typed access to both through one flat key name:
//   "InputMethod"                     -> settings file, group "VelkaPinyin"
//   "sys_Output_CandidateWordNumber"  -> fcitx's file, group "Output",
//                                        key "CandidateWordNumber"
// A name with "_" at index 3 and at least five characters is prefixed; the
// group runs up to the next "_", the key is the rest.
//
// Call LoadFile() before the first read or write. Every SetConfig() writes its
// file to disk at once: under an exclusive lock (the lock file ".keyloom.lock"
// in the file's directory, which only its owner can open) it re-reads the
// file, changes only the key set, and replaces the file whole with the old
// file's owner, group, access list, user attributes and mode, so keys that
// other processes wrote since LoadFile() are kept. A write that cannot get
// the lock within a few seconds writes nothing. Names that address no valid
// entry, null values, and calls before LoadFile() fail quietly: reads return
// false and keep the value, writes change nothing.
class Keyloom
{
public:
    // Thread-safe; the store lives until the process ends.
    KEYLOOM_EXPORT static Keyloom* GetInstance();
    KEYLOOM_EXPORT ~Keyloom();

    Keyloom(const Keyloom&) = delete;
    Keyloom& operator=(const Keyloom&) = delete;

    // Re-reads both files from disk, dropping what is in memory.
    KEYLOOM_EXPORT void LoadFile();

    KEYLOOM_EXPORT bool GetConfig(const char* key, std::string& value);
    KEYLOOM_EXPORT bool GetConfig(const char* key, bool& value);
    KEYLOOM_EXPORT bool GetConfig(const char* key, int& value);
    KEYLOOM_EXPORT bool GetConfig(const char* key, long& value);

    KEYLOOM_EXPORT void SetConfig(const char* key, const char* value);
    KEYLOOM_EXPORT void SetConfig(const char* key, bool value);
    KEYLOOM_EXPORT void SetConfig(const char* key, int value);
    KEYLOOM_EXPORT void SetConfig(const char* key, long value);

private:
    friend struct KeyloomPrivate;

    Keyloom();

    static bool HaveUnderline(const char* key);
    static bool get_group(const char* key, std::string& group);
    static bool get_key(const char* key, std::string& name);

    // Resolves a name to its file, group and key; false when the name
    // addresses no valid entry or nothing is loaded yet.
    bool Route(const char* name, GKeyFile*& keyfile, std::string& group, std::string& key, bool& prefixed);
    // Records the value now standing at group/key of `keyfile` as this
    // process's change; outside a batch writes it to disk at once. False when
    // the write was refused or failed.
    bool Changed(GKeyFile* keyfile, const std::string& group, const std::string& key);
    // Whether a write may replace the file that `prefixed` names.
    bool Writable(bool prefixed) const;
    bool SetString(const char* key, const char* value);
    bool SetBool(const char* key, bool value);
    bool SetLong(const char* key, long value);

    gchar* m_conf_file_sys = nullptr;
    GKeyFile* m_keyfile_sys = nullptr;
    gchar* m_conf_file_vk = nullptr;
    GKeyFile* m_keyfile_vk = nullptr;
    // How each file loaded and the changes not yet written (keyloom.cpp).
    struct WriteState;
    WriteState* m_write = nullptr;
};

#endif // KEYLOOM_KEYLOOM_H
