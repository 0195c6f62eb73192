// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyloom/keyloom.h"

#include "keyloom/internal.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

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

// Temporary files of a write: ".<name>.keyloom-new" beside the file. Every
// writer holds the directory's lock from before it creates its temporary file
// until after its rename, so one found by the lock's holder was left by a
// writer that is gone (killed, or its machine went down).
constexpr char kTempSuffix[] = ".keyloom-new";
// Earlier writers named theirs ".<name>.keyloom-XXXXXX" (mkstemp) and took a
// different lock; one of those old enough is certainly not being written.
constexpr char kOldTempTag[] = ".keyloom-";
constexpr std::size_t kOldTempRandom = 6;
constexpr gint64 kOldTempAgeSeconds = 60;

// The lock file of a settings directory: only its owner can open it, so no
// other user can take or hold the lock.
constexpr char kLockName[] = ".keyloom.lock";

// How long a writer waits for another to finish. A writer holds the lock for
// one read and one replacement; one that holds it longer is stopped, suspended
// or on a very slow disk. Writing without the lock would let it undo this
// write when it resumes, so the write fails instead and says why.
constexpr gint64 kLockWaitUs = 3 * G_USEC_PER_SEC;

// How often a write merges again when the file changed on disk while the new
// content was being written (fcitx replaces its file without any lock).
constexpr int kMaxMerges = 8;

// The access list of a file, as the kernel keeps it.
constexpr char kAclName[] = "system.posix_acl_access";

// An exclusive lock on the lock file of a directory, held while alive.
class SettingsLock
{
public:
    explicit SettingsLock(const char* dir)
    {
        g_autofree gchar* path = g_build_filename(dir, kLockName, nullptr);
        const gint64 deadline = g_get_monotonic_time() + kLockWaitUs;
        bool madeDir = false;
        bool replaced = false;
        for (;;) {
            // O_NOFOLLOW: a link in its place is not ours to lock.
            m_fd = open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
            if (m_fd < 0 && errno == ENOENT && !madeDir) {
                // The directory is missing (LoadFile could not make it): making
                // it now gives the real reason, such as a read-only file system.
                madeDir = true;
                if (g_mkdir_with_parents(dir, 0777) != 0) {
                    m_error = errno;
                    return;
                }
                continue;
            }
            if (m_fd < 0 && errno == EACCES && !replaced) {
                // Someone else's lock file that this user cannot open: one
                // of its own takes its place where the directory allows.
                replaced = true;
                if (unlink(path) == 0) {
                    continue;
                }
                errno = EACCES;
            }
            if (m_fd < 0) {
                m_error = errno;
                return;
            }
            struct stat st = {};
            if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                m_error = EPERM;
                release();
                return;
            }
            if (st.st_uid != geteuid() && geteuid() != 0) {
                // Someone else's file (possible only in a directory others may
                // write): locking it would let its owner hold our writes.
                release();
                if (!replaced) {
                    replaced = true;
                    if (unlink(path) == 0) {
                        continue;
                    }
                }
                m_error = EPERM;
                return;
            }
            struct stat owner;
            if (geteuid() == 0 && stat(dir, &owner) == 0 && st.st_uid != owner.st_uid) {
                // Root writing a user's settings: the lock stays the user's,
                // or the user could no longer open it.
                if (fchown(m_fd, owner.st_uid, owner.st_gid) != 0) {
                    m_error = errno;
                    release();
                    return;
                }
            }
            if ((st.st_mode & 077) != 0) {
                fchmod(m_fd, 0600); // best effort: the owner check above is what counts
            }
            if (!waitFor(deadline)) {
                release();
                return;
            }
            // A writer that found the file removed and made a new one locks
            // another file: only the lock on the file at the path counts.
            struct stat now;
            if (stat(path, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
                m_held = true;
                return;
            }
            release();
        }
    }
    ~SettingsLock() { release(); }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    bool held() const { return m_held; }
    // errno when not held; EWOULDBLOCK when another writer kept it.
    int error() const { return m_error; }

private:
    bool waitFor(gint64 deadline)
    {
        gulong pauseUs = 100;
        for (;;) {
            if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                return true;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_error = errno;
                return false;
            }
            if (g_get_monotonic_time() >= deadline) {
                m_error = EWOULDBLOCK;
                return false;
            }
            g_usleep(pauseUs);
            pauseUs = std::min<gulong>(pauseUs * 2, 10000);
        }
    }
    void release()
    {
        if (m_fd >= 0) {
            close(m_fd); // releases the lock
            m_fd = -1;
        }
        m_held = false;
    }

    int m_fd = -1;
    int m_error = 0;
    bool m_held = false;
};

// Removes what writers of an earlier version left behind: their temporary
// files for `base`, once old enough that no writer can still be at work.
void RemoveOldTemps(const char* dir, const char* base)
{
    GDir* listing = g_dir_open(dir, 0, nullptr); // unlistable: nothing to tidy
    if (listing == nullptr) {
        return;
    }
    const std::string prefix = std::string(".") + base + kOldTempTag;
    const gint64 now = g_get_real_time() / G_USEC_PER_SEC;
    while (const gchar* name = g_dir_read_name(listing)) {
        if (std::strlen(name) == prefix.size() + kOldTempRandom
            && std::strncmp(name, prefix.c_str(), prefix.size()) == 0) {
            g_autofree gchar* path = g_build_filename(dir, name, nullptr);
            struct stat st;
            if (lstat(path, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > kOldTempAgeSeconds) {
                unlink(path); // a failure leaves only a stray file behind
            }
        }
    }
    g_dir_close(listing);
}

// While alive, a write past the file-size limit fails with EFBIG instead of
// killing the process with SIGXFSZ: the signal is blocked on this thread and
// taken back if the write raised it.
class FileSizeSignalGuard
{
public:
    FileSizeSignalGuard()
    {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &only, &m_saved);
        sigset_t pending;
        m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
    }
    ~FileSizeSignalGuard()
    {
        const int error = errno; // the write's, for the caller
        sigset_t pending;
        if (!m_wasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, SIGXFSZ);
            const timespec none = {0, 0};
            sigtimedwait(&only, nullptr, &none); // ours: the write already failed with EFBIG
        }
        pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
        errno = error;
    }
    FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
    FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;

private:
    sigset_t m_saved;
    bool m_wasPending = false;
};

bool WriteAll(int fd, const gchar* data, gsize length)
{
    FileSizeSignalGuard guard;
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

// Whether the file at `path` is no longer the one that was read (`before`,
// or nothing when `existed` is false): another process replaced or rewrote
// it. The writer keeps the file it read open, so that its inode number
// cannot be given to a new file meanwhile. A rename changes a file's ctime:
// after one, `withCtime` is false.
bool ChangedOnDisk(const char* path, bool existed, const struct stat& before, bool withCtime = true)
{
    struct stat now;
    if (stat(path, &now) != 0) {
        return existed;
    }
    return !existed || now.st_dev != before.st_dev || now.st_ino != before.st_ino || now.st_size != before.st_size
        || now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec
        || (withCtime
            && (now.st_ctim.tv_sec != before.st_ctim.tv_sec || now.st_ctim.tv_nsec != before.st_ctim.tv_nsec));
}

// Why an existing file may not be replaced at all, before anything is
// written: a replacement would take it from its owner, or split its names.
keyloom_detail::WriteStatus ReplaceRefusal(const struct stat& st)
{
    // Root can give the new file the owner's name; anyone else would make
    // the file theirs.
    if (st.st_uid != geteuid() && geteuid() != 0) {
        return keyloom_detail::WriteStatus::OtherOwner;
    }
    // The other names would keep the old settings; writing in place instead
    // would give up the whole-or-nothing replacement.
    if (st.st_nlink > 1) {
        return keyloom_detail::WriteStatus::HardLinked;
    }
    return keyloom_detail::WriteStatus::Written;
}

// Gives the new file `to` what the old file `from` (status `st`) has besides
// its content: owner and group, access list, user attributes and mode. 0 or
// the errno of what could not be kept; the mode is set last, and only ever
// to the old file's mode.
int CopyAttributes(int from, const struct stat& st, int to)
{
    struct stat mine;
    if (fstat(to, &mine) != 0) {
        return errno;
    }
    if ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) && fchown(to, st.st_uid, st.st_gid) != 0) {
        return errno;
    }
    std::vector<char> value(256);
    auto get = [&](const char* name) -> ssize_t {
        for (;;) {
            const ssize_t n = fgetxattr(from, name, value.data(), value.size());
            if (n >= 0 || errno != ERANGE) {
                return n;
            }
            const ssize_t size = fgetxattr(from, name, nullptr, 0);
            if (size < 0) {
                return size;
            }
            value.resize(static_cast<std::size_t>(size) + 1);
        }
    };
    const ssize_t acl = get(kAclName);
    if (acl >= 0) {
        if (fsetxattr(to, kAclName, value.data(), static_cast<std::size_t>(acl), 0) != 0) {
            return errno;
        }
    } else if (errno != ENODATA && errno != ENOTSUP) {
        return errno;
    } else if (fremovexattr(to, kAclName) != 0 && errno != ENODATA && errno != ENOTSUP) {
        // What the directory's default list gave the new file: the old
        // file did not have it.
        return errno;
    }

    std::vector<char> names(256);
    ssize_t listed;
    for (;;) {
        listed = flistxattr(from, names.data(), names.size());
        if (listed >= 0 || errno != ERANGE) {
            break;
        }
        const ssize_t size = flistxattr(from, nullptr, 0);
        if (size < 0) {
            return errno;
        }
        names.resize(static_cast<std::size_t>(size) + 1);
    }
    if (listed < 0 && errno != ENOTSUP) {
        return errno;
    }
    for (ssize_t at = 0; at < listed;) {
        const char* name = names.data() + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        if (std::strncmp(name, "user.", 5) != 0) {
            continue; // security.* is the system's to set, trusted.* root's
        }
        const ssize_t n = get(name);
        if (n < 0) {
            if (errno == ENODATA) {
                continue; // removed meanwhile
            }
            return errno;
        }
        if (fsetxattr(to, name, value.data(), static_cast<std::size_t>(n), 0) != 0) {
            return errno;
        }
    }

    // After the access list: with one, the group bits are its mask, and
    // setting the mode keeps list and mode in step.
    const mode_t mode = st.st_mode & 07777;
    if (fchmod(to, mode) != 0) {
        return errno;
    }
    if (fstat(to, &mine) != 0) {
        return errno;
    }
    // The system drops a set-id bit it does not allow instead of failing.
    if ((mine.st_mode & 07777) != mode) {
        return EPERM;
    }
    return 0;
}

// A temporary file for `target` in `dir`, created anew (what a writer that is
// gone left there is removed first), readable only by its owner when it will
// take an old file's mode, else with the mode a new file gets.
int CreateTemp(const std::string& temp, bool takesOldMode)
{
    const mode_t mode = takesOldMode ? 0600 : 0666;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    int fd = open(temp.c_str(), flags, mode);
    if (fd < 0 && errno == EEXIST) {
        unlink(temp.c_str()); // its writer no longer holds the lock: it is gone
        fd = open(temp.c_str(), flags, mode);
    }
    return fd;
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

// Closes a file descriptor when it goes.
struct FdCloser
{
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Makes the renames in `dir` durable: a failure fails the write.
int FlushDirectory(const char* dir)
{
    // A directory this user cannot read cannot be opened to be flushed.
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const int synced = fsync(fd);
    const int error = errno;
    close(fd);
    return synced == 0 ? 0 : error;
}

// Writes `edits` into the file at `path` as it is on disk now: under the
// directory's lock the file is read again, only the edited keys change, and
// every other key, group and comment (also those other processes wrote since
// this one loaded) is kept. The new content goes to a temporary file that
// gets the old file's attributes and is renamed over it. A file that no
// longer parses, or whose owner, links or attributes a replacement could not
// keep, is not replaced; without the lock nothing is written.
// With `flushLater`, the directory is not flushed but named there (empty
// when nothing was renamed), so that a save of two files flushes both
// directories after both renames: the second file's flush then carries the
// first rename to disk too, and the first directory costs nothing more.
keyloom_detail::WriteResult MergeInto(
    const char* path, const std::vector<Edit>& edits, std::string* flushLater = nullptr)
{
    using keyloom_detail::KeyFileState;
    using keyloom_detail::WriteStatus;
    keyloom_detail::WriteResult result;
    result.path = path;
    const std::string target = ResolveLinks(path);
    g_autofree gchar* dir = g_path_get_dirname(target.c_str());
    g_autofree gchar* base = g_path_get_basename(target.c_str());

    SettingsLock lock(dir);
    if (!lock.held()) {
        result.error = lock.error();
        result.status = result.error == EWOULDBLOCK ? WriteStatus::Locked : WriteStatus::Failed;
        return result;
    }
    RemoveOldTemps(dir, base);
    g_autofree gchar* tempName = g_strconcat(".", base, kTempSuffix, nullptr);
    g_autofree gchar* tempPath = g_build_filename(dir, tempName, nullptr);
    const std::string temp = tempPath;

    auto fail = [&](WriteStatus status, int error) {
        result.status = status;
        result.error = error;
        return result;
    };
    // What the target must still be when the new file takes its place: the
    // file that was read, or after a lost race the file this write put
    // there. Its descriptor stays open, so its inode number cannot be reused.
    FdCloser expectedFd;
    struct stat expected = {};
    bool expectExisting = false;
    // Where the next merge reads from: the target, or after a lost race the
    // file that the exchange took out of its place.
    bool fromTarget = true;
    for (int merge = 1;; ++merge) {
        const std::string& readPath = fromTarget ? target : temp;
        g_autoptr(GKeyFile) disk = g_key_file_new();
        struct stat st = {};
        FdCloser source;
        const KeyFileState state = keyloom_detail::ReadKeyFile(readPath.c_str(), disk, result.error, &st, &source.fd);
        // After a lost race a refusal gives the target back what fcitx wrote.
        auto giveBack = [&] {
            if (!fromTarget) {
                rename(temp.c_str(), target.c_str()); // failing, the target keeps this write's content
            }
        };
        if (!MayReplace(state) || (!fromTarget && state == KeyFileState::Missing)) {
            giveBack();
            result.status = MayReplace(state) ? WriteStatus::Failed : RefusalOf(state);
            return result;
        }
        const bool existed = state == KeyFileState::Loaded;
        if (existed) {
            const WriteStatus refusal = ReplaceRefusal(st);
            if (refusal != WriteStatus::Written) {
                giveBack();
                return fail(refusal, 0);
            }
        }
        if (!fromTarget) {
            unlink(temp.c_str()); // read, and held open by `source`
        } else {
            if (expectedFd.fd >= 0) {
                close(expectedFd.fd);
            }
            expectedFd.fd = source.fd >= 0 ? dup(source.fd) : -1;
            expected = st;
            expectExisting = existed;
        }
        for (const Edit& edit : edits) {
            g_key_file_set_value(disk, edit.group.c_str(), edit.key.c_str(), edit.value.c_str());
        }
        gsize length = 0;
        g_autofree gchar* data = g_key_file_to_data(disk, &length, nullptr); // cannot fail in practice
        if (data == nullptr) {
            return fail(WriteStatus::Failed, ENOMEM);
        }

        FdCloser out;
        out.fd = CreateTemp(temp, existed);
        if (out.fd < 0) {
            return fail(WriteStatus::Failed, errno);
        }
        int error = 0;
        WriteStatus status = WriteStatus::Failed;
        struct stat written = {};
        if (!WriteAll(out.fd, data, length)) {
            error = errno;
        } else if (existed && (error = CopyAttributes(source.fd, st, out.fd)) != 0) {
            status = WriteStatus::AttributesNotKept;
        } else if (fsync(out.fd) != 0 || fstat(out.fd, &written) != 0) {
            error = errno;
        }
        if (error != 0) {
            unlink(temp.c_str());
            return fail(status, error);
        }
        // fcitx writes without a lock: what it wrote while this content was
        // being written would be undone by the rename, so merge once more.
        const bool lastMerge = merge >= kMaxMerges;
        if (!lastMerge && ChangedOnDisk(target.c_str(), expectExisting, expected)) {
            unlink(temp.c_str());
            fromTarget = true;
            continue;
        }
        // The new file trades places with the old one, so that a file fcitx
        // put there since the check above is not lost but merged next.
        const unsigned int how = expectExisting ? RENAME_EXCHANGE : RENAME_NOREPLACE;
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), how) != 0) {
            if (errno == EEXIST && !lastMerge) {
                unlink(temp.c_str()); // made meanwhile: merge into it
                fromTarget = true;
                continue;
            }
            // A file system without the exchange, or the target gone.
            if (rename(temp.c_str(), target.c_str()) != 0) {
                error = errno;
                unlink(temp.c_str());
                return fail(WriteStatus::Failed, error);
            }
            break;
        }
        if (!expectExisting) {
            break; // nothing stood there
        }
        if (!ChangedOnDisk(temp.c_str(), true, expected, false) || lastMerge || fstat(out.fd, &written) != 0) {
            unlink(temp.c_str()); // the old file
            break;
        }
        // Lost the race: merge into what fcitx wrote, which now stands at the
        // temporary name, and expect this write's file at the target.
        std::swap(expectedFd.fd, out.fd);
        expected = written;
        fromTarget = false;
    }

    // Until the directory is on disk the rename may be lost in a crash.
    if (flushLater != nullptr) {
        *flushLater = dir;
    } else if (const int error = FlushDirectory(dir)) {
        return fail(WriteStatus::Failed, error);
    }
    result.status = WriteStatus::Written;
    result.error = 0;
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
    auto commit = [](Keyloom::WriteState::File& file, const char* path, keyloom_detail::WriteResult& out,
                      std::string& dir) {
        out = keyloom_detail::WriteResult();
        out.path = path != nullptr ? path : "";
        if (!MayReplace(file.loaded)) {
            out.status = RefusalOf(file.loaded);
            out.error = file.error;
        } else if (!file.edits.empty()) {
            out = MergeInto(path, file.edits, &dir);
        }
        file.edits.clear();
    };
    store.m_write->batch = false;
    std::string vkDir;
    std::string sysDir;
    commit(store.m_write->vk, store.m_conf_file_vk, result.settings, vkDir);
    commit(store.m_write->sys, store.m_conf_file_sys, result.framework, sysDir);
    // The last rename's directory first: its flush takes the other rename
    // to disk as well, on file systems that keep one journal.
    for (auto [dir, out] : {std::make_pair(&sysDir, &result.framework), std::make_pair(&vkDir, &result.settings)}) {
        if (dir->empty()) {
            continue;
        }
        if (const int error = FlushDirectory(dir->c_str())) {
            out->status = keyloom_detail::WriteStatus::Failed;
            out->error = error;
        }
    }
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
