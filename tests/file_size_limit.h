// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TESTS_FILE_SIZE_LIMIT_H
#define TESTS_FILE_SIZE_LIMIT_H

#include <csignal>
#include <sys/resource.h>

// Lowers the largest file this process may write, so that a write fails
// with EFBIG as it would on a full disk, even for root. Restored when it goes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved = {};
    void (*m_handler)(int) = nullptr;
};

#endif // TESTS_FILE_SIZE_LIMIT_H
