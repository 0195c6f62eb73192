// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef KEYLOOM_INTERNAL_H
#define KEYLOOM_INTERNAL_H

// Library-internal entry points: not exported, not installed. The exported
// functions are thin wrappers that pass fixed system paths to these, so the
// tests can run the same code on paths they own.

#include <glib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "keyloom/applicationlist.h"
#include "keyloom/keyloom.h"
#include "keyloom/vkpyconfig.h"

namespace keyloom_detail
{

// What reading a key file from disk found.
enum class KeyFileState {
    Loaded,     // a regular file that parsed
    Missing,    // nothing there (a dangling link counts as nothing)
    Malformed,  // a regular file that does not parse
    NotRegular, // a directory, FIFO, device or socket: never read
    Unreadable, // it could not be opened or read (errno kept)
};

// Loads the key file at `path` into `keyfile` (comments kept) without ever
// blocking: the file is opened with O_NONBLOCK and read only when it is a
// regular file, so a FIFO or a device in its place cannot hang the caller.
// A file holding a NUL byte is Malformed: GLib would cut the line at the NUL
// and a write-back would lose the rest of it. `error` gets errno for
// Unreadable; `info`, when given, the file's status for Loaded and Malformed.
// With `keepFd`, the open file is handed over there for Loaded and Malformed
// (the caller closes it); otherwise it is closed.
inline KeyFileState ReadKeyFile(
    const char* path, GKeyFile* keyfile, int& error, struct stat* info = nullptr, int* keepFd = nullptr)
{
    error = 0;
    if (keepFd != nullptr) {
        *keepFd = -1;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        if (error == ENOENT) {
            return KeyFileState::Missing;
        }
        // A socket cannot be opened at all (ENXIO): still a special file.
        struct stat st;
        if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
            return KeyFileState::NotRegular;
        }
        return KeyFileState::Unreadable;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = errno;
        close(fd);
        return KeyFileState::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return KeyFileState::NotRegular;
    }
    std::string data;
    data.reserve(static_cast<std::string::size_type>(st.st_size));
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, static_cast<std::string::size_type>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            close(fd);
            return KeyFileState::Unreadable;
        }
    }
    if (keepFd != nullptr) {
        *keepFd = fd;
    } else {
        close(fd);
    }
    if (info != nullptr) {
        *info = st;
    }
    if (data.find('\0') != std::string::npos) {
        return KeyFileState::Malformed;
    }
    const bool parsed = g_key_file_load_from_data(
        keyfile, data.data(), data.size(), G_KEY_FILE_KEEP_COMMENTS, nullptr); // the state says why
    return parsed ? KeyFileState::Loaded : KeyFileState::Malformed;
}

// What a write did to one file.
enum class WriteStatus {
    Written,           // replaced with the new content
    Malformed,         // exists but does not parse: left untouched
    NotRegular,        // not a regular file: left untouched
    Unreadable,        // exists but could not be read (`error`): left untouched
    Failed,            // writing the new content failed (`error`); the old file stands
    Locked,            // another program kept these settings locked past the wait: nothing written
    OtherOwner,        // owned by another user, who would lose it to a replacement: left untouched
    HardLinked,        // has other names that a replacement would leave behind: left untouched
    AttributesNotKept, // its group, access list, extended attributes or mode bits
                       // cannot be given to a replacement (`error`): left untouched
};

struct WriteResult
{
    WriteStatus status = WriteStatus::Written;
    int error = 0;    // errno, for Unreadable and Failed
    std::string path; // the file as the store names it
};

// The outcome of a save, file by file.
struct SaveResult
{
    WriteResult settings;  // the settings file
    WriteResult framework; // fcitx's configuration file

    bool ok() const { return settings.status == WriteStatus::Written && framework.status == WriteStatus::Written; }
};

// SaveVelkaPYConfig() with the outcome of each file.
bool SaveRecord(const VelkaPinyinConfig& config, SaveResult& result);

} // namespace keyloom_detail

// Writes through the store with a result, and the batch of one save: between
// BeginBatch() and Commit() every Set only changes the store's memory, and
// Commit() writes each changed file once.
struct KeyloomPrivate
{
    static bool Set(Keyloom& store, const char* key, const char* value) { return store.SetString(key, value); }
    static bool Set(Keyloom& store, const char* key, bool value) { return store.SetBool(key, value); }
    static bool Set(Keyloom& store, const char* key, int value) { return store.SetLong(key, value); }
    static bool Set(Keyloom& store, const char* key, long value) { return store.SetLong(key, value); }
    static void BeginBatch(Keyloom& store);
    static void Commit(Keyloom& store, keyloom_detail::SaveResult& result);
};

namespace keyloom_detail
{

// fcitx's remote-control program: "-r" asks fcitx to reload its
// configuration, no argument asks for its state (status 0 when fcitx
// answered).
constexpr char kFcitxRemote[] = "/usr/bin/fcitx-remote";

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
