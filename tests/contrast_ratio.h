// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TESTS_CONTRAST_RATIO_H
#define TESTS_CONTRAST_RATIO_H

#include <QColor>
#include <QtGlobal>

#include <cmath>

// The WCAG contrast ratio of two opaque colours: 1 for the same colour, 21
// for black on white; non-text marks need 3 or more.
inline double contrastRatio(QRgb a, QRgb b)
{
    auto luminance = [](QRgb c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

#endif // TESTS_CONTRAST_RATIO_H
