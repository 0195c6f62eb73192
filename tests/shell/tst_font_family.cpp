// SPDX-License-Identifier: GPL-2.0-or-later
//
// Loading the application font family from a font file. The cache lives for
// the whole process, so every case works on a font file of its own.

#include "util_function.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
const QString kFamily = QStringLiteral("WenQuanYi Micro Hei");

// Fonts registered with the application font database so far.
int registeredFonts()
{
    int count = 0;
    for (int id = 0; id < 256; ++id) {
        if (!QFontDatabase::applicationFontFamilies(id).isEmpty()) {
            ++count;
        }
    }
    return count;
}
} // namespace

class TestFontFamily : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fontFileIsRegisteredOnce();
    void missingFileIsRetriedLater();
    void nonFontIsNotCached();

private:
    bool putFont(const QString& path);

    QTemporaryDir m_dir;
};

void TestFontFamily::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(QStringLiteral(SHELL_TEST_FONT)), "install fonts-wqy-microhei");
}

bool TestFontFamily::putFont(const QString& path)
{
    QFile::remove(path);
    return QFile::copy(QStringLiteral(SHELL_TEST_FONT), path);
}

void TestFontFamily::fontFileIsRegisteredOnce()
{
    // Catches a missing or broken cache: every call would add another copy of
    // the font to the database and read the file again.
    const QString path = m_dir.filePath(QStringLiteral("once.ttc"));
    QVERIFY(putFont(path));
    const int before = registeredFonts();

    QCOMPARE(UtilFunction::loadFontFamilyFromFiles(path), kFamily);
    QCOMPARE(UtilFunction::loadFontFamilyFromFiles(path), kFamily);
    QCOMPARE(registeredFonts(), before + 1);

    // The file is not read again: the family comes from the cache.
    QVERIFY(QFile::remove(path));
    QCOMPARE(UtilFunction::loadFontFamilyFromFiles(path), kFamily);
    QCOMPARE(registeredFonts(), before + 1);
}

void TestFontFamily::missingFileIsRetriedLater()
{
    // Catches a failed open that is cached (or crashes): the family is empty
    // with one debug line, and a later call finds the file once it is there.
    const QString path = m_dir.filePath(QStringLiteral("later.ttc"));
    QTest::ignoreMessage(QtDebugMsg, "Open font file error");
    QCOMPARE(UtilFunction::loadFontFamilyFromFiles(path), QString());

    QVERIFY(putFont(path));
    QCOMPARE(UtilFunction::loadFontFamilyFromFiles(path), kFamily);
}

void TestFontFamily::nonFontIsNotCached()
{
    // Catches caching of a file that the database rejected, which would keep
    // the empty family after the file was replaced by a real font.
    const QString path = m_dir.filePath(QStringLiteral("garbage.ttc"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    const int before = registeredFonts();
    QCOMPARE(UtilFunction::loadFontFamilyFromFiles(path), QString());
    QCOMPARE(registeredFonts(), before);

    QVERIFY(putFont(path));
    QCOMPARE(UtilFunction::loadFontFamilyFromFiles(path), kFamily);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestFontFamily test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_font_family.moc"
