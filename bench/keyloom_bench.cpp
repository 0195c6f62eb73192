// SPDX-License-Identifier: GPL-2.0-or-later
//
// The settings library's costs beside their floors, measured in one run:
//   LoadVelkaPYConfig        vs. GLib loading the same two key files
//   SaveVelkaPYConfig        vs. GLib writing the same two files once each
//   GenerateApplicationList  vs. GLib loading every entry file it reads
// The files are realistic: fcitx's own configuration as fcitx writes it and
// a settings file as a save writes it; entry trees copy the machine's entries.

#include "keyloom/applicationlist.h"
#include "keyloom/internal.h"
#include "keyloom/vkpyconfig.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

std::string g_home;    // XDG_CONFIG_HOME of this run
std::string g_vkPath;  // the settings file
std::string g_sysPath; // fcitx's configuration file
std::string g_vkData;  // their contents, for the write floor
std::string g_sysData;
std::string g_appsRoot; // a tree of desktop entries, about 200 files

std::string ReadAll(const std::string& path)
{
    gchar* data = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &data, &length, nullptr)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    std::string text(data, length);
    g_free(data);
    return text;
}

// Copies the machine's desktop entries (or a stand-in) into `count` files
// spread over a few nested directories, like a desktop with many programs.
void MakeApplicationTree(const std::string& root, int count)
{
    std::vector<std::string> samples;
    std::vector<std::string> paths;
    keyloom_detail::traverse_dir("/usr/share/applications", ".desktop", paths);
    for (const std::string& p : paths) {
        samples.push_back(ReadAll(p));
    }
    if (samples.empty()) {
        samples.push_back("[Desktop Entry]\nType=Application\nName=Sample\nExec=/usr/bin/sample %U\n");
    }
    for (int i = 0; i < count; ++i) {
        const std::string dir = root + (i % 4 == 0 ? "/kde4" : "");
        g_mkdir_with_parents(dir.c_str(), 0755);
        const std::string file = dir + "/app" + std::to_string(i) + ".desktop";
        const std::string& text = samples[static_cast<size_t>(i) % samples.size()];
        g_file_set_contents(file.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr);
    }
}

void BM_LoadVelkaPYConfig(benchmark::State& state)
{
    for (auto _ : state) {
        VelkaPinyinConfig config;
        LoadVelkaPYConfig(config);
        benchmark::DoNotOptimize(config);
    }
}
BENCHMARK(BM_LoadVelkaPYConfig);

void BM_LoadFloor_TwoKeyFiles(benchmark::State& state)
{
    for (auto _ : state) {
        GKeyFile* vk = g_key_file_new();
        GKeyFile* sys = g_key_file_new();
        benchmark::DoNotOptimize(g_key_file_load_from_file(vk, g_vkPath.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr));
        benchmark::DoNotOptimize(g_key_file_load_from_file(sys, g_sysPath.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr));
        g_key_file_free(sys);
        g_key_file_free(vk);
    }
}
BENCHMARK(BM_LoadFloor_TwoKeyFiles);

void BM_SaveVelkaPYConfig(benchmark::State& state)
{
    VelkaPinyinConfig config;
    LoadVelkaPYConfig(config);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveVelkaPYConfig(config));
    }
}
BENCHMARK(BM_SaveVelkaPYConfig)->Unit(benchmark::kMicrosecond);

void BM_SaveFloor_TwoFilesOnce(benchmark::State& state)
{
    for (auto _ : state) {
        g_file_set_contents(g_vkPath.c_str(), g_vkData.c_str(), static_cast<gssize>(g_vkData.size()), nullptr);
        g_file_set_contents(g_sysPath.c_str(), g_sysData.c_str(), static_cast<gssize>(g_sysData.size()), nullptr);
    }
}
BENCHMARK(BM_SaveFloor_TwoFilesOnce)->Unit(benchmark::kMicrosecond);

void BM_GenerateApplicationList_System(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<ApplicationInfo> apps;
        GenerateApplicationList(apps);
        benchmark::DoNotOptimize(apps);
    }
}
BENCHMARK(BM_GenerateApplicationList_System)->Unit(benchmark::kMicrosecond);

void BM_ApplicationList_200Entries(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<ApplicationInfo> apps;
        keyloom_detail::ListApplications(g_appsRoot, apps);
        benchmark::DoNotOptimize(apps);
    }
}
BENCHMARK(BM_ApplicationList_200Entries)->Unit(benchmark::kMicrosecond);

// The same files, found with the same walk and loaded by GLib, nothing else.
void BM_ApplicationListFloor_200Entries(benchmark::State& state)
{
    std::vector<std::string> paths;
    keyloom_detail::traverse_dir(g_appsRoot, ".desktop", paths);
    for (auto _ : state) {
        for (const std::string& p : paths) {
            GKeyFile* keyfile = g_key_file_new();
            benchmark::DoNotOptimize(g_key_file_load_from_file(keyfile, p.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr));
            g_key_file_free(keyfile);
        }
    }
}
BENCHMARK(BM_ApplicationListFloor_200Entries)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Before any GLib call: GLib caches the configuration directory.
    // TMPDIR picks the file system that is measured (/tmp by default).
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/keyloom-bench-XXXXXX";
    char* home = &pattern[0];
    if (mkdtemp(home) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_home = home;
    setenv("XDG_CONFIG_HOME", home, 1);

    g_sysPath = g_home + "/fcitx/config";
    g_vkPath = g_home + "/fcitx/velkapy/vkconf";
    g_mkdir_with_parents((g_home + "/fcitx").c_str(), 0755);
    const std::string fcitxConfig = ReadAll(KEYLOOM_FIXTURE_DIR "/fcitx-config");
    g_file_set_contents(g_sysPath.c_str(), fcitxConfig.c_str(), static_cast<gssize>(fcitxConfig.size()), nullptr);
    if (!SaveVelkaPYConfig(VelkaPinyinConfig())) {
        std::fprintf(stderr, "cannot write the settings files below %s\n", home);
        return 1;
    }
    g_vkData = ReadAll(g_vkPath);
    g_sysData = ReadAll(g_sysPath);
    g_appsRoot = g_home + "/applications";
    MakeApplicationTree(g_appsRoot, 200);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const std::string cleanup = "rm -rf '" + g_home + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
