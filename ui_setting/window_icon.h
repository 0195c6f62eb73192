// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef WINDOW_ICON_H
#define WINDOW_ICON_H

#include <QIcon>

// The guide's icon for its window and the desktop (task bars, window lists,
// switchers): square, at every size from 16 to 128 pixels. The same pictures
// as the desktop entry's hicolor icons (which go up to 256), compiled in.
QIcon GuideWindowIcon();

#endif // WINDOW_ICON_H
