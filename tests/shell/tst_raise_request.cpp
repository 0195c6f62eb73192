// SPDX-License-Identifier: GPL-2.0-or-later
//
// The request with which a second start brings the running guide to the
// front: where it goes, how it is sent, and what the running guide does.

#include "single_instance.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Leaves a socket file behind as a guide that was killed does: bound, then
// closed without removing the name.
bool leaveStaleSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct sockaddr_un address;
    memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (name.size() >= static_cast<int>(sizeof(address.sun_path)))
        return false;
    memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return bound;
}
} // namespace

class TestRaiseRequest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void askingWithoutAGuideFails();
    void requestRaisesTheWindow_data();
    void requestRaisesTheWindow();
    void socketIsTheUsersAlone();
};

void TestRaiseRequest::cleanup()
{
    // Catches a window left over from a failed case.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestRaiseRequest::askingWithoutAGuideFails()
{
    // Catches a request that claims delivery when no guide listens: no file,
    // a stale socket of a killed guide, or a name too long for a socket.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath("missing.sock");
    QCOMPARE(UtilFunction::ask_to_raise(QFile::encodeName(missing).constData()), -1);

    const QString stale = dir.filePath("stale.sock");
    QVERIFY(leaveStaleSocket(stale));
    QCOMPARE(UtilFunction::ask_to_raise(QFile::encodeName(stale).constData()), -1);

    const QByteArray tooLong = "/tmp/" + QByteArray(200, 'x') + ".sock";
    QCOMPARE(UtilFunction::ask_to_raise(tooLong.constData()), -1);
}

void TestRaiseRequest::requestRaisesTheWindow_data()
{
    QTest::addColumn<bool>("stale");
    QTest::addColumn<bool>("minimized");
    QTest::newRow("behind another window") << false << false;
    QTest::newRow("minimized") << false << true;
    QTest::newRow("over a socket a killed guide left") << true << false;
}

void TestRaiseRequest::requestRaisesTheWindow()
{
    // Catches a guide that does not listen (or gives up on a leftover
    // socket) and one that gets the request but stays behind, inactive or
    // minimized.
    QFETCH(bool, stale);
    QFETCH(bool, minimized);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("vkpy_guide.sock");
    if (stale)
        QVERIFY(leaveStaleSocket(path));

    QWidget guide;
    guide.setWindowTitle(QStringLiteral("guide"));
    guide.show();
    QVERIFY(QTest::qWaitForWindowExposed(&guide));
    QVERIFY(UtilFunction::raise_on_request(&guide, path));

    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    if (minimized) {
        guide.showMinimized();
        QTRY_VERIFY(guide.isMinimized());
    }

    QCOMPARE(UtilFunction::ask_to_raise(QFile::encodeName(path).constData()), 0);
    QTRY_COMPARE(QApplication::activeWindow(), &guide);
    QVERIFY(!guide.isMinimized());
    QVERIFY(guide.isVisible());
}

void TestRaiseRequest::socketIsTheUsersAlone()
{
    // Catches a socket that other users could connect to when it lies in
    // a shared directory such as /tmp.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther | QFileDevice::WriteOther));
    const QString path = dir.filePath("vkpy_guide.sock");
    QWidget guide;
    QVERIFY(UtilFunction::raise_on_request(&guide, path));
    const QFileInfo info(path);
    QVERIFY(info.exists());
    QCOMPARE(info.ownerId(), getuid());
    QCOMPARE(info.permissions()
            & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
        QFileDevice::Permissions());
}

QTEST_MAIN(TestRaiseRequest)

#include "tst_raise_request.moc"
