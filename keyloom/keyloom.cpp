// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyloom/keyloom.h"

#include "keyloom/internal.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace
{

constexpr char kSettingsGroup[] = "VelkaPinyin";

// Longest chain of symbolic links followed before giving up (as the kernel).
constexpr int kMaxLinkDepth = 40;

// Valid UTF-8 without control characters: anything else either makes GLib
// refuse the name or produces a file that no longer loads.
bool IsCleanText(const std::string& text)
{
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) {
        return false;
    }
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

bool IsValidGroupName(const std::string& group)
{
    return !group.empty() && IsCleanText(group) && group.find_first_of("[]") == std::string::npos;
}

bool IsValidKeyName(const std::string& key)
{
    // "=" and brackets would be read back as another key or a locale; a
    // leading "#" as a comment; outer spaces are stripped when reading.
    // "Encoding" in a file's first group names the file's character set:
    // GLib refuses to load the file unless its value is "UTF-8".
    return !key.empty() && IsCleanText(key) && key.find_first_of("=[]") == std::string::npos && key.front() != '#'
        && key.front() != ' ' && key.back() != ' ' && key != "Encoding";
}

// Follows symbolic links so that a write replaces the file a link points to
// instead of the link itself. A dangling link gives its missing target.
std::string ResolveLinks(const char* path)
{
    std::string target = path;
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        g_autofree gchar* link = g_file_read_link(target.c_str(), nullptr); // unreadable: write the link path
        if (link == nullptr) {
            break;
        }
        if (g_path_is_absolute(link)) {
            target = link;
        } else {
            g_autofree gchar* dir = g_path_get_dirname(target.c_str());
            g_autofree gchar* joined = g_build_filename(dir, link, nullptr);
            target = joined;
        }
    }
    return target;
}

// Replaces the file at `path` whole and atomically (temporary file, then
// rename), keeping its permission bits. Only regular files or missing ones
// are replaced.
bool ReplaceFile(const char* path, const gchar* data, gsize length)
{
    const std::string target = ResolveLinks(path);
    struct stat st;
    const bool existed = stat(target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) {
        return false;
    }
    const mode_t mode = existed ? (st.st_mode & 07777) : 0666;
    if (!g_file_set_contents_full(target.c_str(), data, static_cast<gssize>(length), G_FILE_SET_CONTENTS_CONSISTENT,
            static_cast<int>(mode), nullptr)) { // the caller only needs to know it failed
        return false;
    }
    // The new file was created through the umask; give back the exact bits.
    struct stat now;
    if (existed && stat(target.c_str(), &now) == 0 && (now.st_mode & 07777) != mode) {
        return chmod(target.c_str(), mode) == 0;
    }
    return true;
}

// Loads `path` into `keyfile`. Returns whether a later write may replace the
// file: only when it loaded, or when there was no file (nothing to lose).
bool LoadKeyFile(GKeyFile* keyfile, const char* path)
{
    g_autoptr(GError) error = nullptr;
    if (g_key_file_load_from_file(keyfile, path, G_KEY_FILE_KEEP_COMMENTS, &error)) {
        return true;
    }
    return g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
}

} // namespace

Keyloom::Keyloom() = default;

Keyloom::~Keyloom()
{
    if (m_keyfile_vk != nullptr) {
        g_key_file_free(m_keyfile_vk);
    }
    if (m_keyfile_sys != nullptr) {
        g_key_file_free(m_keyfile_sys);
    }
    g_free(m_conf_file_vk);
    g_free(m_conf_file_sys);
}

Keyloom* Keyloom::GetInstance()
{
    // Created once, thread-safely, and kept until the process ends.
    static Keyloom* const instance = new Keyloom();
    return instance;
}

void Keyloom::LoadFile()
{
    if (m_keyfile_sys != nullptr) {
        g_key_file_free(m_keyfile_sys);
    }
    if (m_keyfile_vk != nullptr) {
        g_key_file_free(m_keyfile_vk);
    }
    m_keyfile_sys = g_key_file_new();
    m_keyfile_vk = g_key_file_new();

    const gchar* configDir = g_get_user_config_dir();
    {
        g_autofree gchar* dir = g_build_filename(configDir, "fcitx", "velkapy", nullptr);
        if (!g_file_test(dir, G_FILE_TEST_IS_DIR)) {
            // A failure shows up later as refused or failed writes.
            QDir().mkpath(QFile::decodeName(dir));
        }
    }

    g_free(m_conf_file_vk);
    m_conf_file_vk = g_build_filename(configDir, "fcitx", "velkapy", "vkconf", nullptr);
    m_writable_vk = LoadKeyFile(m_keyfile_vk, m_conf_file_vk);

    g_free(m_conf_file_sys);
    m_conf_file_sys = g_build_filename(configDir, "fcitx", "config", nullptr);
    m_writable_sys = LoadKeyFile(m_keyfile_sys, m_conf_file_sys);
}

bool Keyloom::HaveUnderline(const char* key)
{
    return std::strlen(key) > 4 && key[3] == '_';
}

bool Keyloom::get_group(const char* key, std::string& group)
{
    const char* end = std::strchr(key + 4, '_');
    if (end == nullptr) {
        return false;
    }
    group.assign(key + 4, end);
    return true;
}

bool Keyloom::get_key(const char* key, std::string& name)
{
    const char* sep = std::strchr(key + 4, '_');
    if (sep == nullptr) {
        return false;
    }
    name.assign(sep + 1);
    return true;
}

bool Keyloom::Route(const char* name, GKeyFile*& keyfile, std::string& group, std::string& key, bool& prefixed)
{
    if (name == nullptr || m_keyfile_sys == nullptr || m_keyfile_vk == nullptr) {
        return false;
    }
    prefixed = HaveUnderline(name);
    if (prefixed) {
        if (!get_group(name, group) || !get_key(name, key)) {
            return false;
        }
        keyfile = m_keyfile_sys;
    } else {
        group = kSettingsGroup;
        key = name;
        keyfile = m_keyfile_vk;
    }
    return IsValidGroupName(group) && IsValidKeyName(key);
}

bool Keyloom::GetConfig(const char* name, std::string& value)
{
    GKeyFile* keyfile = nullptr;
    std::string group, key;
    bool prefixed = false;
    if (!Route(name, keyfile, group, key, prefixed)) {
        return false;
    }
    g_autofree gchar* text = keyloom_detail::ReadKeyFileString(keyfile, group.c_str(), key.c_str()); // missing: false
    if (text == nullptr) {
        return false;
    }
    value = text;
    return true;
}

bool Keyloom::GetConfig(const char* name, bool& value)
{
    GKeyFile* keyfile = nullptr;
    std::string group, key;
    bool prefixed = false;
    if (!Route(name, keyfile, group, key, prefixed)) {
        return false;
    }
    if (!prefixed) {
        g_autoptr(GError) error = nullptr;
        value = g_key_file_get_boolean(keyfile, group.c_str(), key.c_str(), &error);
        return error == nullptr;
    }
    // fcitx writes "True" / "False"; tolerate the GLib spelling too and leave
    // anything else alone.
    g_autofree gchar* text = g_key_file_get_value(keyfile, group.c_str(), key.c_str(), nullptr); // missing: false
    if (text == nullptr) {
        return false;
    }
    if (std::strcmp(text, "true") == 0 || std::strcmp(text, "True") == 0) {
        value = true;
    } else if (std::strcmp(text, "false") == 0 || std::strcmp(text, "False") == 0) {
        value = false;
    }
    return true;
}

bool Keyloom::GetConfig(const char* name, long& value)
{
    GKeyFile* keyfile = nullptr;
    std::string group, key;
    bool prefixed = false;
    if (!Route(name, keyfile, group, key, prefixed)) {
        return false;
    }
    g_autoptr(GError) error = nullptr;
    value = static_cast<long>(g_key_file_get_int64(keyfile, group.c_str(), key.c_str(), &error));
    return error == nullptr;
}

bool Keyloom::GetConfig(const char* name, int& value)
{
    long wide = 0;
    if (!GetConfig(name, wide)) {
        return false;
    }
    // Keep the low 32 bits, as a narrowing store would.
    value = static_cast<int>(static_cast<guint32>(wide));
    return true;
}

bool Keyloom::WriteBack(GKeyFile* keyfile)
{
    const char* path = keyfile == m_keyfile_sys ? m_conf_file_sys : m_conf_file_vk;
    gsize length = 0;
    g_autofree gchar* data = g_key_file_to_data(keyfile, &length, nullptr); // cannot fail in practice
    if (data == nullptr) {
        return false;
    }
    return ReplaceFile(path, data, length);
}

bool Keyloom::SetString(const char* name, const char* value)
{
    GKeyFile* keyfile = nullptr;
    std::string group, key;
    bool prefixed = false;
    if (!Route(name, keyfile, group, key, prefixed) || value == nullptr || !g_utf8_validate(value, -1, nullptr)) {
        return false;
    }
    // GLib escapes a leading space, tab or line break, but writes a leading
    // form feed as it stands and strips it when reading: it would be lost.
    if (value[0] == '\f') {
        return false;
    }
    if (!(prefixed ? m_writable_sys : m_writable_vk)) {
        return false;
    }
    g_key_file_set_string(keyfile, group.c_str(), key.c_str(), value);
    return WriteBack(keyfile);
}

bool Keyloom::SetBool(const char* name, bool value)
{
    GKeyFile* keyfile = nullptr;
    std::string group, key;
    bool prefixed = false;
    if (!Route(name, keyfile, group, key, prefixed) || !(prefixed ? m_writable_sys : m_writable_vk)) {
        return false;
    }
    if (prefixed) {
        // fcitx reads only this spelling of booleans.
        g_key_file_set_value(keyfile, group.c_str(), key.c_str(), value ? "True" : "False");
    } else {
        g_key_file_set_boolean(keyfile, group.c_str(), key.c_str(), value);
    }
    return WriteBack(keyfile);
}

bool Keyloom::SetLong(const char* name, long value)
{
    GKeyFile* keyfile = nullptr;
    std::string group, key;
    bool prefixed = false;
    if (!Route(name, keyfile, group, key, prefixed) || !(prefixed ? m_writable_sys : m_writable_vk)) {
        return false;
    }
    g_key_file_set_int64(keyfile, group.c_str(), key.c_str(), static_cast<gint64>(value));
    return WriteBack(keyfile);
}

void Keyloom::SetConfig(const char* key, const char* value)
{
    SetString(key, value);
}

void Keyloom::SetConfig(const char* key, bool value)
{
    SetBool(key, value);
}

void Keyloom::SetConfig(const char* key, int value)
{
    SetLong(key, static_cast<long>(value));
}

void Keyloom::SetConfig(const char* key, long value)
{
    SetLong(key, value);
}
