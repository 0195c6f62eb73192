// SPDX-License-Identifier: GPL-2.0-or-later
#include "single_instance.h"

#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
void print_open_error(const char* path, int error)
{
    printf("Can not open %s: %s.\n", path, strerror(error));
    fflush(stdout);
}

// The lock file lies in a directory of the user's own, but refuses anything
// that is not a plain regular file all the same: a symbolic link by
// O_NOFOLLOW, and a hard link to another file, a fifo or a device here, before
// its content is touched. Returns 0 or the errno to report.
int check_lock_file(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode)) {
        return EINVAL;
    }
    if (st.st_nlink != 1) {
        return EMLINK;
    }
    return 0;
}

bool is_absolute(const char* path)
{
    return path && path[0] == '/';
}

std::string parent_of(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    const std::string::size_type slash = dir.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : dir.substr(0, slash);
}

// Why dir cannot hold the lock, or an empty string when it can: a directory
// itself (not a link to one), of this user, that nobody else may enter.
std::string check_private_dir(const std::string& dir)
{
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
        return strerror(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return "a symbolic link";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "not a directory";
    }
    if (st.st_uid != geteuid()) {
        return "owned by uid " + std::to_string(st.st_uid);
    }
    if ((st.st_mode & 07777) != 0700) {
        char mode[8];
        snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("mode ") + mode + ", not 0700";
    }
    return std::string();
}

// Like check_private_dir, for a directory the guide makes itself. Whoever may
// rename entries of its parent could swap the directory for another after the
// check, so the parent must belong to this user or root and be writable by
// nobody else, or be sticky like /tmp.
std::string make_private_dir(const std::string& dir)
{
    const std::string parent = parent_of(dir);
    struct stat st;
    if (stat(parent.c_str(), &st) != 0) {
        return parent + ": " + strerror(errno);
    }
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        return parent + ": owned by uid " + std::to_string(st.st_uid);
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
        return parent + ": writable by others";
    }
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return dir + ": " + strerror(errno);
    }
    const std::string wrong = check_private_dir(dir);
    return wrong.empty() ? wrong : dir + ": " + wrong;
}

std::string home_dir()
{
    const char* home = getenv("HOME");
    if (is_absolute(home)) {
        return home;
    }
    const struct passwd* entry = getpwuid(geteuid());
    return entry && is_absolute(entry->pw_dir) ? entry->pw_dir : std::string();
}

// The host name keeps guides on two machines that share one home apart.
std::string host_name()
{
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    std::string host(name);
    for (char& c : host) {
        if (c == '/') {
            c = '_';
        }
    }
    return host;
}

std::string user_name()
{
    const struct passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_name && entry->pw_name[0] ? entry->pw_name : std::to_string(geteuid());
}
} // namespace

namespace UtilFunction
{
std::string private_runtime_dir(std::string* why)
{
    std::string reasons;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] == '\0') {
        reasons = "XDG_RUNTIME_DIR unset";
    } else if (!is_absolute(runtime)) {
        reasons = std::string("XDG_RUNTIME_DIR ") + runtime + ": not an absolute path";
    } else {
        const std::string wrong = check_private_dir(runtime);
        if (wrong.empty()) {
            return runtime;
        }
        reasons = std::string("XDG_RUNTIME_DIR ") + runtime + ": " + wrong;
    }

    // Below the user's home no other user can make the directory first.
    const char* cacheHome = getenv("XDG_CACHE_HOME");
    std::string cache = is_absolute(cacheHome) ? cacheHome : std::string();
    if (cache.empty()) {
        const std::string home = home_dir();
        if (!home.empty()) {
            cache = home + "/.cache";
        }
    }
    if (cache.empty()) {
        reasons += "; no home directory";
    } else {
        // The cache directory itself may be missing in a new account.
        if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
            reasons += "; " + cache + ": " + strerror(errno);
        } else {
            const std::string dir = cache + "/vkpy_guide-" + host_name();
            const std::string wrong = make_private_dir(dir);
            if (wrong.empty()) {
                return dir;
            }
            reasons += "; " + wrong;
        }
    }

    // Qt's own fallback, for a home that cannot be written. Another user may
    // have made that name first; the checks then refuse it.
    const char* tmp = getenv("TMPDIR");
    const std::string dir = std::string(is_absolute(tmp) ? tmp : "/tmp") + "/runtime-" + user_name();
    const std::string wrong = make_private_dir(dir);
    if (wrong.empty()) {
        return dir;
    }
    reasons += "; " + wrong;
    if (why) {
        *why = reasons;
    }
    return std::string();
}

int is_process_running(const char* path)
{
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        print_open_error(path, errno);
        return -1;
    }
    const int refused = check_lock_file(fd);
    if (refused != 0) {
        close(fd);
        print_open_error(path, refused);
        return -1;
    }

    struct flock lock;
    memset(&lock, 0, sizeof(lock));
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (fcntl(fd, F_SETLK, &lock) != 0) {
        const int error = errno;
        close(fd);
        printf("Can not lock %s: %s.\n", path, strerror(error));
        fflush(stdout);
        return -1;
    }

    if (ftruncate(fd, 0) != 0) {
        // The lock is what counts; a stale pid in the file is only cosmetic.
    }
    char text[32];
    const int length = snprintf(text, sizeof(text), "%d\n", static_cast<int>(getpid()));
    if (write(fd, text, static_cast<size_t>(length)) != length) {
        // As above: the lock is held whatever the file says.
    }
    // The descriptor stays open on purpose: closing it would drop the lock.
    return 0;
}

int ask_to_raise(const char* path)
{
    struct sockaddr_un address;
    memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof(address.sun_path)) {
        return -1;
    }
    strcpy(address.sun_path, path);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // The connection itself is the request; the guide reads nothing.
    const int result = connect(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof(address)) == 0 ? 0 : -1;
    close(fd);
    return result;
}

bool raise_on_request(QWidget* window, const QString& path)
{
    // Only the guide holding the single-instance lock gets here, so a socket
    // at path is one that an ended guide of this user left behind.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(window);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    QObject::connect(server, &QLocalServer::newConnection, window, [server, window]() {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            socket->deleteLater();
        }
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            // A Wayland client cannot raise or focus a window that is already
            // on screen: that needs xdg-activation, which neither Qt 5.15's
            // Wayland plugin nor weston offers (activateWindow only warns).
            // A window mapped anew is put on top and focused by weston; other
            // compositors may keep it behind by their focus-stealing rules.
            // The guide may come back at another place.
            window->hide();
            window->show();
            return;
        }
        window->showNormal();
        window->raise();
        window->activateWindow();
    });
    return true;
}
} // namespace UtilFunction
