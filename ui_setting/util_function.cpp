// SPDX-License-Identifier: GPL-2.0-or-later
#include "util_function.h"

#include "image_widget.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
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

// The pid file lives in a world-writable directory, so its name may have been
// planted by someone else: a symbolic link is refused by O_NOFOLLOW, and
// anything that is not a regular file of its own (a hard link to another file
// of the user, a fifo, a device) is refused here, before its mode or content
// is touched. Returns 0 or the errno to report.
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
} // namespace

namespace UtilFunction
{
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

    // Every user's guide must be able to open and lock the same file. The
    // mode is changed through the descriptor: the name may point elsewhere by
    // now. A file of another user keeps its mode; that is fine.
    (void)fchmod(fd, 0666);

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

std::string raise_socket_path()
{
    // The runtime directory belongs to the user alone (mode 0700), so nobody
    // else can listen there in the guide's place. /tmp is the fallback; the
    // listener restricts its socket to the user there.
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        return std::string(runtime) + "/vkpy_guide.sock";
    }
    return "/tmp/vkpy_guide-" + std::to_string(getuid()) + ".sock";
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
        window->showNormal();
        window->raise();
        window->activateWindow();
    });
    return true;
}

double get_font_rate(const QApplication& app)
{
    const double dpr = app.devicePixelRatio();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return 1.0;
    }
    const double ldpi = screen->logicalDotsPerInch();
    const double pdpi = screen->physicalDotsPerInch();
    const double actual = ldpi * dpr / 96.0;
    qDebug() << "dpi:" << ldpi;
    qDebug() << "ppi:" << pdpi;
    qDebug() << "actual_dpr:" << actual;
    qDebug() << "dpr:" << dpr;
    if (actual <= 0.0) {
        return 1.0;
    }
    return dpr / actual;
}

QString loadFontFamilyFromFiles(const QString& path)
{
    // Registering a font again would add a second copy to the database, so
    // each path that loaded is remembered for the rest of the run.
    static QHash<QString, QString> tmd;

    const auto cached = tmd.constFind(path);
    if (cached != tmd.constEnd()) {
        return cached.value();
    }

    QString family;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Open font file error";
        return family;
    }
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) {
        family = families.first();
    }
    file.close();

    if (!family.isEmpty()) {
        tmd.insert(path, family);
    }
    return family;
}

void set_label_image(QLabel* label, QString path)
{
    // The label draws its pixmap at the pixmap's own size and ratio, without
    // filtering, so the pixmap is made for the label's device pixels here.
    const qreal ratio = label->devicePixelRatioF();
    const QImage image = HiDpiImage::load_for_ratio(path, ratio);
    const QSize size = HiDpiImage::logical_size(image);
    label->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(HiDpiImage::scale_to_device(image, size, ratio)));
    label->resize(size);
}

} // namespace UtilFunction
