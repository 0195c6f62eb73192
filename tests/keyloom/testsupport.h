// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef KEYLOOM_TESTS_TESTSUPPORT_H
#define KEYLOOM_TESTS_TESTSUPPORT_H

// Helpers shared by the library's test programs.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

// Everything written to file descriptor 2 while it is alive: GLib's and Qt's
// log output and any stray print from the library end up there.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = dup(2);
        dup2(fileno(m_file), 2);
    }
    ~StderrCapture() { finish(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Restores the real stderr and returns what was captured.
    QByteArray finish()
    {
        if (m_saved < 0) {
            return m_text;
        }
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
        std::rewind(m_file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) {
            m_text.append(buffer, static_cast<int>(n));
        }
        std::fclose(m_file);
        return m_text;
    }

private:
    std::FILE* m_file = nullptr;
    int m_saved = -1;
    QByteArray m_text;
};

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Removes everything below `dir`, keeping `dir` itself.
inline void emptyDir(const QString& dir)
{
    QDir d(dir);
    const auto entries = d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.filePath()).removeRecursively();
        } else {
            QFile::remove(entry.filePath());
        }
    }
}

// The lock file that writers keep in each settings directory.
constexpr char kLockFileName[] = ".keyloom.lock";

// Every path below `dir` (files, links and directories), sorted; the writers'
// lock files only when `withLocks`.
inline QStringList listTree(const QString& dir, bool withLocks = false)
{
    QStringList paths;
    QDirIterator it(
        dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (withLocks || it.fileName() != QLatin1String(kLockFileName)) {
            paths << path;
        }
    }
    paths.sort();
    return paths;
}

inline QString fixturePath(const char* name)
{
    return QStringLiteral(KEYLOOM_FIXTURE_DIR "/") + QLatin1String(name);
}

// A main() that points XDG_CONFIG_HOME at a fresh directory before anything
// can ask GLib for it (GLib caches the answer for the life of the process).
#define KEYLOOM_TEST_MAIN(TestClass)                                                                                   \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QTemporaryDir configHome;                                                                                      \
        if (!configHome.isValid()) {                                                                                   \
            return 2;                                                                                                  \
        }                                                                                                              \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));                                              \
        QCoreApplication app(argc, argv);                                                                              \
        TestClass test(configHome.path());                                                                             \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

#endif // KEYLOOM_TESTS_TESTSUPPORT_H
