// SPDX-License-Identifier: GPL-2.0-or-later
#include "window_icon.h"

#include <QString>

QIcon GuideWindowIcon()
{
    // Each size as drawn for it: a window manager picks the size it shows
    // from _NET_WM_ICON, which the toolkit fills with every size given here,
    // and scaling a single picture would blur the small ones. Up to 128: the
    // toolkit decodes every size before the window maps, and the 256-pixel
    // picture alone, more pixels than all the others together, would cost
    // about 5 % of the start-up; desktops that want it take it from the
    // desktop entry's icon.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/window_icon/hicolor/%1x%1/apps/vkpy_guide.png").arg(size), QSize(size, size));
    return icon;
}
