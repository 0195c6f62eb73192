// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyloom/applicationlist.h"

#include "keyloom/internal.h"

#include <glib.h>

#include <dirent.h>

namespace
{

// Compared case-sensitively by EndsWith, so a file named "x.DESKTOP" is not listed.
const std::string DESKTOP_EXT = ".desktop";
constexpr char kApplicationsDir[] = "/usr/share/applications";
constexpr char kEntryGroup[] = "Desktop Entry";

bool EndsWith(const std::string& name, const std::string& ext)
{
    return name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
}

} // namespace

namespace keyloom_detail
{

// Walks `dir` depth first and appends to `paths` without clearing it; returns false only when
// `dir` itself cannot be opened. Only entries reported as DT_DIR are descended into, so a
// directory whose type readdir does not report is treated as a file.
bool traverse_dir(const std::string& dir, const std::string& ext, std::vector<std::string>& paths)
{
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) {
        return false;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // Skipping every name that starts with '.' also drops "." and "..", which would otherwise
        // recurse forever; hidden entries are skipped too.
        if (name[0] == '.') {
            continue;
        }
        const std::string path = dir + "/" + name;
        if (entry->d_type == DT_DIR) {
            traverse_dir(path, ext, paths); // a subdirectory that cannot be opened is skipped
        } else if (EndsWith(name, ext)) {
            paths.push_back(path);
        }
    }
    closedir(listing);
    return true;
}

// The record is written only after the Type check passes, so a rejected entry leaves it as it was;
// a missing Name or Exec leaves that field unchanged.
bool ReadDesktopFile(const std::string& path, ApplicationInfo& record)
{
    g_autoptr(GKeyFile) keyfile = g_key_file_new();
    if (!g_key_file_load_from_file(keyfile, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr)) { // skipped quietly
        return false;
    }
    g_autofree gchar* type = ReadKeyFileString(keyfile, kEntryGroup, "Type");
    if (type == nullptr || g_ascii_strcasecmp(type, "Application") != 0) {
        return false;
    }
    g_autofree gchar* name = ReadKeyFileString(keyfile, kEntryGroup, "Name");
    if (name != nullptr) {
        record.m_appName = name;
    }
    g_autofree gchar* exec = ReadKeyFileString(keyfile, kEntryGroup, "Exec");
    if (exec != nullptr) {
        std::string command = exec;
        // For Exec "/usr/bin/foo --new %U" this keeps "/usr/bin/foo" and the next step yields
        // "foo"; with no space, find gives npos and the whole string is kept.
        command = command.substr(0, command.find(' '));
        const std::string::size_type slash = command.rfind('/');
        record.m_processName = slash == std::string::npos ? command : command.substr(slash + 1);
    }
    return true;
}

// Appends to `apps` in the order readdir returned the files; entries that fail to load or are not
// applications are dropped.
bool ListApplications(const std::string& root, std::vector<ApplicationInfo>& apps)
{
    std::vector<std::string> paths;
    if (!traverse_dir(root, DESKTOP_EXT, paths)) {
        return false;
    }
    for (const std::string& path : paths) {
        ApplicationInfo record;
        if (ReadDesktopFile(path, record)) {
            apps.push_back(std::move(record));
        }
    }
    return true;
}

} // namespace keyloom_detail

bool GenerateApplicationList(std::vector<ApplicationInfo>& apps)
{
    return keyloom_detail::ListApplications(kApplicationsDir, apps);
}
