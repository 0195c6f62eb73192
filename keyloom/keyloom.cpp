// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyloom/keyloom.h"

#include "keyloom/internal.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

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

// Marks the temporary files of a write: ".<name>.keyloom-XXXXXX" beside the
// file. Only writers holding the directory lock create them, so one found
// while holding the lock was left by a writer that was killed.
constexpr char kTempTag[] = ".keyloom-";
constexpr std::size_t kTempRandom = 6; // the XXXXXX of mkstemp

// How long a writer waits for another to finish. A writer holds the lock for
// one read and one replacement; one that holds it longer is stuck (stopped,
// or on a hung file system), and waiting for it would freeze the caller.
constexpr gint64 kLockWaitUs = 2 * G_USEC_PER_SEC;

// An exclusive advisory lock on a directory, held while alive. It serialises
// our writers of the files in it (fcitx takes no lock; the re-read under the
// lock is what keeps its changes). Unheld when the directory cannot be
// opened or the holder is stuck: the write then goes ahead unguarded, and
// fails on its own if the directory is unusable.
class DirLock
{
public:
    explicit DirLock(const char* dir)
        : m_fd(open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0) {
            return;
        }
        const gint64 deadline = g_get_monotonic_time() + kLockWaitUs;
        gulong pauseUs = 100;
        for (;;) {
            if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || g_get_monotonic_time() >= deadline) {
                return;
            }
            g_usleep(pauseUs);
            pauseUs = std::min<gulong>(pauseUs * 2, 10000);
        }
    }
    ~DirLock()
    {
        if (m_fd >= 0) {
            close(m_fd); // releases the lock
        }
    }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

    bool held() const { return m_held; }
    int fd() const { return m_fd; }

private:
    int m_fd;
    bool m_held = false;
};

// Removes what killed writers left of their temporary files for `base`.
void RemoveStaleTemps(const char* dir, const std::string& prefix)
{
    GDir* listing = g_dir_open(dir, 0, nullptr); // unlistable: nothing to tidy
    if (listing == nullptr) {
        return;
    }
    while (const gchar* name = g_dir_read_name(listing)) {
        if (std::strlen(name) == prefix.size() + kTempRandom
            && std::strncmp(name, prefix.c_str(), prefix.size()) == 0) {
            g_autofree gchar* path = g_build_filename(dir, name, nullptr);
            unlink(path); // a failure leaves only a stray file behind
        }
    }
    g_dir_close(listing);
}

bool WriteAll(int fd, const gchar* data, gsize length)
{
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<gsize>(n);
    }
    return true;
}

// Replaces `target` with `data` atomically: a temporary file in the same
// directory, written and flushed to disk, then renamed over the target, so
// that a reader or a crash sees the old file or the new one, never a mix.
// An existing file's permission bits are kept exactly; a new file gets 0666
// through the umask. Returns 0 or the errno of the step that failed; the
// temporary file is removed on failure.
int ReplaceWhole(const char* dir, const std::string& tempPrefix, const std::string& target, const gchar* data,
    gsize length, const struct stat* existing, int dirFd)
{
    g_autofree gchar* temp = g_build_filename(dir, (tempPrefix + "XXXXXX").c_str(), nullptr);
    const int fd = g_mkstemp_full(temp, O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    if (existing != nullptr && fchmod(fd, existing->st_mode & 07777) != 0) {
        error = errno;
    } else if (!WriteAll(fd, data, length) || fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(temp, target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temp);
        return error;
    }
    if (dirFd >= 0) {
        fsync(dirFd); // makes the rename durable; the file is in place either way
    }
    return 0;
}

keyloom_detail::WriteStatus RefusalOf(keyloom_detail::KeyFileState state)
{
    using keyloom_detail::KeyFileState;
    using keyloom_detail::WriteStatus;
    switch (state) {
    case KeyFileState::Malformed:
        return WriteStatus::Malformed;
    case KeyFileState::NotRegular:
        return WriteStatus::NotRegular;
    case KeyFileState::Unreadable:
        return WriteStatus::Unreadable;
    case KeyFileState::Loaded:
    case KeyFileState::Missing:
        break;
    }
    return WriteStatus::Written;
}

bool MayReplace(keyloom_detail::KeyFileState state)
{
    return state == keyloom_detail::KeyFileState::Loaded || state == keyloom_detail::KeyFileState::Missing;
}

// One key this process set: the text that stands for its value in the file.
struct Edit
{
    std::string group;
    std::string key;
    std::string value;
};

// Writes `edits` into the file at `path` as it is on disk now: under the
// directory lock the file is read again, only the edited keys change, and
// every other key, group and comment (also those other processes wrote since
// this one loaded) is kept. A file that no longer parses is not replaced.
keyloom_detail::WriteResult MergeInto(const char* path, const std::vector<Edit>& edits)
{
    keyloom_detail::WriteResult result;
    result.path = path;
    const std::string target = ResolveLinks(path);
    g_autofree gchar* dir = g_path_get_dirname(target.c_str());
    g_autofree gchar* base = g_path_get_basename(target.c_str());
    const std::string tempPrefix = std::string(".") + base + kTempTag;

    DirLock lock(dir);
    g_autoptr(GKeyFile) disk = g_key_file_new();
    struct stat st;
    const keyloom_detail::KeyFileState state = keyloom_detail::ReadKeyFile(target.c_str(), disk, result.error, &st);
    if (!MayReplace(state)) {
        result.status = RefusalOf(state);
        return result;
    }
    for (const Edit& edit : edits) {
        g_key_file_set_value(disk, edit.group.c_str(), edit.key.c_str(), edit.value.c_str());
    }
    gsize length = 0;
    g_autofree gchar* data = g_key_file_to_data(disk, &length, nullptr); // cannot fail in practice
    if (data == nullptr) {
        result.status = keyloom_detail::WriteStatus::Failed;
        result.error = ENOMEM;
        return result;
    }
    if (lock.held()) {
        RemoveStaleTemps(dir, tempPrefix);
    }
    const bool existed = state == keyloom_detail::KeyFileState::Loaded;
    result.error = ReplaceWhole(dir, tempPrefix, target, data, length, existed ? &st : nullptr, lock.fd());
    result.status = result.error == 0 ? keyloom_detail::WriteStatus::Written : keyloom_detail::WriteStatus::Failed;
    return result;
}

} // namespace

struct Keyloom::WriteState
{
    struct File
    {
        keyloom_detail::KeyFileState loaded = keyloom_detail::KeyFileState::Missing;
        int error = 0; // errno when unreadable
        std::vector<Edit> edits;
    };
    File vk;
    File sys;
    // Inside a save: changes wait for KeyloomPrivate::Commit().
    bool batch = false;
};

Keyloom::Keyloom()
    : m_write(new WriteState)
{
}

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
    delete m_write;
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
    m_write->vk = WriteState::File();
    m_write->vk.loaded = keyloom_detail::ReadKeyFile(m_conf_file_vk, m_keyfile_vk, m_write->vk.error);

    g_free(m_conf_file_sys);
    m_conf_file_sys = g_build_filename(configDir, "fcitx", "config", nullptr);
    m_write->sys = WriteState::File();
    m_write->sys.loaded = keyloom_detail::ReadKeyFile(m_conf_file_sys, m_keyfile_sys, m_write->sys.error);
    m_write->batch = false;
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

bool Keyloom::Writable(bool prefixed) const
{
    // A file that exists but did not load is never replaced: what it holds
    // would be lost.
    return MayReplace(prefixed ? m_write->sys.loaded : m_write->vk.loaded);
}

bool Keyloom::Changed(GKeyFile* keyfile, const std::string& group, const std::string& key)
{
    const bool sys = keyfile == m_keyfile_sys;
    WriteState::File& file = sys ? m_write->sys : m_write->vk;
    // The value as it stands in the file, escaped, so that it is written into
    // the re-read file exactly as the setter put it here.
    g_autofree gchar* raw = g_key_file_get_value(keyfile, group.c_str(), key.c_str(), nullptr); // just set
    if (raw == nullptr) {
        return false;
    }
    file.edits.push_back({group, key, raw});
    if (m_write->batch) {
        return true;
    }
    const keyloom_detail::WriteResult result = MergeInto(sys ? m_conf_file_sys : m_conf_file_vk, file.edits);
    file.edits.clear();
    return result.status == keyloom_detail::WriteStatus::Written;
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
    if (!Writable(prefixed)) {
        return false;
    }
    g_key_file_set_string(keyfile, group.c_str(), key.c_str(), value);
    return Changed(keyfile, group, key);
}

bool Keyloom::SetBool(const char* name, bool value)
{
    GKeyFile* keyfile = nullptr;
    std::string group, key;
    bool prefixed = false;
    if (!Route(name, keyfile, group, key, prefixed) || !Writable(prefixed)) {
        return false;
    }
    if (prefixed) {
        // fcitx reads only this spelling of booleans.
        g_key_file_set_value(keyfile, group.c_str(), key.c_str(), value ? "True" : "False");
    } else {
        g_key_file_set_boolean(keyfile, group.c_str(), key.c_str(), value);
    }
    return Changed(keyfile, group, key);
}

bool Keyloom::SetLong(const char* name, long value)
{
    GKeyFile* keyfile = nullptr;
    std::string group, key;
    bool prefixed = false;
    if (!Route(name, keyfile, group, key, prefixed) || !Writable(prefixed)) {
        return false;
    }
    g_key_file_set_int64(keyfile, group.c_str(), key.c_str(), static_cast<gint64>(value));
    return Changed(keyfile, group, key);
}

void KeyloomPrivate::BeginBatch(Keyloom& store)
{
    store.m_write->batch = true;
}

void KeyloomPrivate::Commit(Keyloom& store, keyloom_detail::SaveResult& result)
{
    auto commit = [](Keyloom::WriteState::File& file, const char* path, keyloom_detail::WriteResult& out) {
        out = keyloom_detail::WriteResult();
        out.path = path != nullptr ? path : "";
        if (!MayReplace(file.loaded)) {
            out.status = RefusalOf(file.loaded);
            out.error = file.error;
        } else if (!file.edits.empty()) {
            out = MergeInto(path, file.edits);
        }
        file.edits.clear();
    };
    store.m_write->batch = false;
    commit(store.m_write->vk, store.m_conf_file_vk, result.settings);
    commit(store.m_write->sys, store.m_conf_file_sys, result.framework);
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
