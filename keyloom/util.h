// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef KEYLOOM_UTIL_H
#define KEYLOOM_UTIL_H

#include <glib.h>

#include "keyloom/keyloom_export.h"

// Reads `key` of group "Profile" in fcitx's profile. Only "True" and "False"
// count; anything else (or no file, group or key) leaves `value` as the
// caller's default. Returns the final value, also left in `value`.
KEYLOOM_EXPORT bool getBoolValue(const gchar* key, bool& value);

// fcitx's wide punctuation state; true when the profile says nothing usable.
KEYLOOM_EXPORT bool IsCurrentWidePunc();

// fcitx's full-width state; false when the profile says nothing usable.
KEYLOOM_EXPORT bool IsCurrentFullAngle();

#endif // KEYLOOM_UTIL_H
