// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef KEYLOOM_APPLICATIONLIST_H
#define KEYLOOM_APPLICATIONLIST_H

#include <string>
#include <utility>
#include <vector>

#include "keyloom/keyloom_export.h"

// One installed desktop application.
struct KEYLOOM_EXPORT ApplicationInfo
{
    ApplicationInfo() = default;
    ApplicationInfo(std::string appName, std::string processName)
        : m_appName(std::move(appName))
        , m_processName(std::move(processName))
    {
    }

    std::string m_appName;     // "Name" of the entry, untranslated
    std::string m_processName; // "Exec" up to its first space, after its last "/"
};

// Appends every desktop entry of type Application found below
// "/usr/share/applications" to `apps`, in directory listing order. Returns
// false, adding nothing, when that directory cannot be opened.
KEYLOOM_EXPORT bool GenerateApplicationList(std::vector<ApplicationInfo>& apps);

#endif // KEYLOOM_APPLICATIONLIST_H
