// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef KEYLOOM_EXPORT_H
#define KEYLOOM_EXPORT_H

// The library is built with hidden visibility; only what carries this mark is
// part of libkeyloom's ABI. Code that compiles the sources in (the guide) is
// not affected: visibility means nothing inside one executable.
#define KEYLOOM_EXPORT __attribute__((visibility("default")))

#endif // KEYLOOM_EXPORT_H
