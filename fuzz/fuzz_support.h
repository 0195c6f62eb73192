// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef KEYLOOM_FUZZ_SUPPORT_H
#define KEYLOOM_FUZZ_SUPPORT_H

// Shared set-up of the fuzz targets: a private configuration home that exists
// before GLib first asks for it, fatal GLib warnings, and small file helpers.

#include <glib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

// Stops the run with a message; libFuzzer records the input as a crash.
#define FUZZ_CHECK(cond, what)                                                                                         \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #cond, what);                   \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace fuzz_support
{

inline std::string& ConfigHomeStorage()
{
    static std::string home;
    return home;
}

inline const std::string& ConfigHome()
{
    return ConfigHomeStorage();
}

inline std::string FcitxDir()
{
    return ConfigHome() + "/fcitx";
}

inline bool& InOracle()
{
    static bool inOracle = false;
    return inOracle;
}

// Sets XDG_CONFIG_HOME to a fresh directory, removed at exit. GLib caches the
// configuration directory at its first use, so this runs from
// LLVMFuzzerInitialize, before any code under test.
inline void Init()
{
    // Every write of the store syncs its file: on a RAM file system that
    // costs nothing, on a disk it would dominate each run.
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    pattern += "/keyloom-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    ConfigHomeStorage() = pattern;
    setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(ConfigHome(), ignored);
    });
    std::filesystem::create_directories(ConfigHome() + "/fcitx/velkapy");
    // The library promises never to log: a GLib warning or critical is a
    // finding like a crash. abort() rather than GLib's fatal mask, which
    // raises SIGTRAP and so leaves libFuzzer no chance to save the input.
    g_log_set_default_handler(
        [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
            std::fprintf(stderr, "%s: %s\n", domain != nullptr ? domain : "log", message);
            if (!InOracle() && (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))) {
                std::abort();
            }
        },
        nullptr);
}

// The string GLib reads for `key`, or nothing when the key is missing or GLib
// reports that it cannot interpret the value. This is the harness's own
// reading of a file, so GLib's warnings here are not findings: GLib 2.74
// warns about its own double error for an invalid escape sequence followed
// by a trailing backslash.
inline std::optional<std::string> OracleString(GKeyFile* keyfile, const char* group, const char* key)
{
    InOracle() = true;
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* text = g_key_file_get_string(keyfile, group, key, &error);
    InOracle() = false;
    if (text == nullptr || error != nullptr) {
        return std::nullopt;
    }
    return std::string(text);
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good(), path.c_str());
}

// The file's bytes, or nothing when it cannot be opened.
inline std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the library loads `path`: GLib loads it the way the library does,
// and it holds no NUL byte (GLib would cut that line short).
inline bool KeyFileLoads(const std::string& path)
{
    const std::optional<std::string> bytes = ReadFile(path);
    if (bytes && bytes->find('\0') != std::string::npos) {
        return false;
    }
    g_autoptr(GKeyFile) keyfile = g_key_file_new();
    return g_key_file_load_from_file(keyfile, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr); // only the outcome
}

inline void RemoveFile(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace fuzz_support

#endif // KEYLOOM_FUZZ_SUPPORT_H
