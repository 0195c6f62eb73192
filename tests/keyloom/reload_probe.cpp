// SPDX-License-Identifier: GPL-2.0-or-later
// Calls the exported ActiveVelkaPYConfig() of libkeyloom once and prints how
// many milliseconds the call took. Run by tst_vkpyconfig in a private mount
// namespace where /usr/bin/fcitx-remote is a recording stand-in.

#include "keyloom/vkpyconfig.h"

#include <chrono>
#include <cstdio>

int main()
{
    const auto start = std::chrono::steady_clock::now();
    ActiveVelkaPYConfig();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf(
        "%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    return 0;
}
