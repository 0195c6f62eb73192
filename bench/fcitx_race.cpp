// SPDX-License-Identifier: GPL-2.0-or-later
//
// How many of fcitx's writes a run of back-to-back saves undoes. fcitx keeps
// its configuration in memory and replaces the file whole, without a lock;
// here a writer does the same in a loop, each time with a new counter value,
// while another process saves the settings record back to back. Before each
// write the writer checks that its previous value is still on disk: when it
// is not, a save renamed a file that was merged from an older read over it.
// A save that notices this merges the value back: the writer looks again
// after a moment and counts a value that came back apart from one lost.
//
//   fcitx_race [seconds] [directory]
//
// The directory (default /tmp) decides the file system that is measured.
#include "keyloom/vkpyconfig.h"

#include <glib.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

constexpr char kFcitxText[] =
    "# fcitx's own configuration\n"
    "[Hotkey]\n#TriggerKey=CTRL_SPACE\nPrevPageKey=, -\nNextPageKey=. =\n"
    "[Output]\nCandidateWordNumber=5\n"
    "[Program]\nDefaultInputMethodState=Inactive\n";

// What the writer finds of its counter in the file: -1 when missing.
long CounterOnDisk(const std::string& path)
{
    GKeyFile* keyfile = g_key_file_new();
    long value = -1;
    if (g_key_file_load_from_file(keyfile, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        GError* error = nullptr;
        const gint64 read = g_key_file_get_int64(keyfile, "Race", "Counter", &error);
        if (error == nullptr) {
            value = static_cast<long>(read);
        }
        g_clear_error(&error);
    }
    g_key_file_free(keyfile);
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string parent = argc > 2 ? argv[2] : "/tmp";
    std::string home = parent + "/keyloom-race-XXXXXX";
    if (mkdtemp(&home[0]) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    // Before any GLib call: GLib caches the configuration directory.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    const std::string dir = home + "/fcitx";
    const std::string path = dir + "/config";
    g_mkdir_with_parents(dir.c_str(), 0755);
    g_file_set_contents(path.c_str(), kFcitxText, -1, nullptr);

    int report[2];
    if (pipe(report) != 0) {
        return 1;
    }
    const pid_t writer = fork();
    if (writer == 0) {
        close(report[0]);
        long writes = 0;
        long lost = 0;
        long returned = 0;
        const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
        while (g_get_monotonic_time() < end) {
            if (writes > 0 && CounterOnDisk(path) != writes) {
                g_usleep(100000);
                if (CounterOnDisk(path) == writes) {
                    ++returned;
                } else {
                    ++lost;
                }
            }
            ++writes;
            std::string text = kFcitxText;
            text += "[Race]\nCounter=" + std::to_string(writes) + "\n";
            g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
            g_usleep(2000);
        }
        // The saver still runs: give a save that read the last value time to land.
        g_usleep(200000);
        if (CounterOnDisk(path) != writes) {
            ++lost;
        }
        const long numbers[3] = {writes, lost, returned};
        _exit(write(report[1], numbers, sizeof numbers) == sizeof numbers ? 0 : 1);
    }
    close(report[1]);
    const pid_t saver = fork();
    if (saver == 0) {
        VelkaPinyinConfig config;
        long saves = 0;
        for (;;) {
            SaveVelkaPYConfig(config);
            if (++saves % 100 == 0) {
                std::fprintf(stderr, "\r%ld saves", saves);
            }
        }
    }
    long numbers[3] = {0, 0, 0};
    const bool got = read(report[0], numbers, sizeof numbers) == sizeof numbers;
    kill(saver, SIGKILL);
    waitpid(saver, nullptr, 0);
    waitpid(writer, nullptr, 0);
    if (!got || numbers[0] == 0) {
        std::fprintf(stderr, "the writer did not report\n");
        return 1;
    }
    std::printf("\nfcitx-style writes: %ld, lost: %ld (%.2f %%), undone for a moment: %ld\n", numbers[0], numbers[1],
        100.0 * static_cast<double>(numbers[1]) / static_cast<double>(numbers[0]), numbers[2]);
    g_autofree gchar* remove = g_strdup_printf("rm -rf '%s'", home.c_str());
    return std::system(remove) == 0 ? 0 : 1;
}
