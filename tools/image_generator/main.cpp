// SPDX-License-Identifier: GPL-2.0-or-later
//
// Draws the guide's embedded images into a ui_setting directory:
//   icons/*.png           check box and radio indicators, arrows, logos,
//                         window buttons and page icons
//   fontsize_image/N.png  candidate-window previews for the even sizes 16..48
//   images/guide_complete.png
// and, for every image the guide shows, a "@2x" variant beside it
// (icons/checkbox@2x.png, ...) for screens of device pixel ratio above 1.
// Every image is 8-bit RGBA, except icons/logo.png and its variant, which are
// palette images. Pixel sizes are fixed by the resource paths that the guide
// uses; the program checks each one before writing it.
//
// A variant is drawn from the same description as its 1x image: the canvas
// has twice the pixels and a device pixel ratio of 2, so the painter doubles
// every coordinate, pen and font size, and text is rendered at twice the size
// rather than enlarged from the 1x pixels.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{
// Shared palette. The accent trio colours checked indicators, the mark's tile gradient, the
// preview highlight and the completion disc. The border and disabled pairs serve the unchecked and
// disabled indicators.
const QColor kAccent(0x2F, 0x80, 0xED);
const QColor kAccentDark(0x1F, 0x64, 0xC8);
const QColor kAccentPale(0xE6, 0xF0, 0xFD);
const QColor kBorder(0xB5, 0xB5, 0xB5);
const QColor kDisabledBorder(0xCC, 0xCC, 0xCC);
const QColor kDisabledFill(0xE3, 0xE3, 0xE3);
const QColor kIconGrey(0x9A, 0x9A, 0x9A);
const QColor kText(0x33, 0x33, 0x33);
const QColor kCloseRed(0xE8, 0x50, 0x4A);
const QColor kCloseRedDark(0xC4, 0x3A, 0x35);

// Loaded once in main through QFontDatabase. main stops before drawing anything if the file yields
// no family, or if a font of that family resolves to another family, so every text in the images
// comes from this one font.
const char* const kFontFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// Family of the font loaded from kFontFile. main sets it before any drawing, and cjkFont builds
// every text font from it.
QString g_family;
// Device pixels per drawing unit of the images being drawn: 1 or 2.
int g_scale = 1;

// Prints the message with the program's prefix and exits with status 1. Because it never returns,
// callers use it as a check with no else branch. Files written before the failure stay on disk.
[[noreturn]] void fail(const QString& message)
{
    fprintf(stderr, "image_generator: %s\n", qPrintable(message));
    exit(1);
}

// A transparent image of width x height drawing units. A painter opened on it
// works in those units whatever g_scale is.
QImage canvas(int width, int height)
{
    // The pixel size is units times g_scale, and the device pixel ratio makes QPainter map units
    // to pixels. For example, canvas(46, 46) at scale 2 is 92 x 92 pixels, yet a painter still
    // draws a 39-unit box, which covers 78 pixels. saveRgba converts the premultiplied pixels to
    // straight ARGB32 before writing.
    QImage image(width * g_scale, height * g_scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(g_scale);
    image.fill(Qt::transparent);
    return image;
}

// The file name of an image at the current scale: "x.png" or "x@2x.png".
QString scaledName(const QString& path)
{
    // At scale 1 the name is left as given, so the 1x files keep their plain names.
    if (g_scale == 1) {
        return path;
    }
    QString name = path;
    name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("@%1x").arg(g_scale));
    return name;
}

// Sets the three render hints every image needs. Each drawing function calls it right after
// opening its painter.
void begin(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont cjkFont(qreal pixelSize, int weight = QFont::Normal)
{
    // setPixelSize takes an integer, so the size is rounded and held to at least 1; for example
    // 0.8 * 17 = 13.6 becomes 14. Hinting is turned off so glyph shapes are not fitted to the
    // pixel grid.
    QFont font(g_family);
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QPen roundPen(const QColor& color, qreal width)
{
    // Round caps and joins soften the ends and corners of check marks, arrows, crosses and bars.
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Writes an 8-bit RGBA PNG of exactly the expected size in drawing units,
// under the file name of the current scale.
void saveRgba(const QImage& image, const QString& path, int width, int height)
{
    const QString file = scaledName(path);
    // Compares the drawn size against units times g_scale. A drawing function that used the wrong
    // canvas size stops the program before a file of that name is written.
    if (image.width() != width * g_scale || image.height() != height * g_scale) {
        fail(QStringLiteral("%1 drawn at the wrong size").arg(file));
    }
    // The conversion turns premultiplied pixels into straight ARGB32, which Qt writes as an 8-bit
    // RGBA PNG.
    if (!image.convertToFormat(QImage::Format_ARGB32).save(file, "PNG")) {
        fail(QStringLiteral("cannot write %1").arg(file));
    }
}

// Reduces an image to at most 256 colours (alpha included) for a palette PNG:
// the most frequent colours seed the palette, a few rounds of weighted
// k-means place the rest, and every pixel takes its nearest entry.
QImage toPalette(const QImage& source)
{
    // Works on straight ARGB32 so that the channels compared and averaged below are
    // unpremultiplied values.
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> histogram;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Fully transparent pixels are one colour, whatever their RGB.
            const QRgb c = qAlpha(line[x]) == 0 ? 0u : line[x];
            ++histogram[c];
        }
    }
    // Holds (count, colour) pairs so the sort below can order by frequency.
    QVector<QPair<int, QRgb>> colours;
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
        colours.append({it.value(), it.key()});
    }
    // Puts the most frequent colours first. Equal counts fall back to the colour value, so the
    // seeds, and so the written file, do not depend on QHash iteration order.
    std::sort(colours.begin(), colours.end(),
        [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });

    // With 256 distinct colours or fewer, every colour gets its own entry and the image is
    // reproduced exactly. With more, the 256 most frequent seed the centres.
    const int paletteSize = std::min(256, static_cast<int>(colours.size()));
    // Four doubles per entry, stored one entry after another: red, green, blue and weighted alpha.
    QVector<double> centres(paletteSize * 4);
    // Maps a colour into the space where distances are measured. Seeding, clustering and the final
    // lookup all use this same mapping, so they agree on which entry is nearest.
    auto channels = [](QRgb c, double* out) {
        out[0] = qRed(c);
        out[1] = qGreen(c);
        out[2] = qBlue(c);
        out[3] = qAlpha(c) * 1.5; // alpha errors show the most at edges
    };
    for (int i = 0; i < paletteSize; ++i) {
        channels(colours[i].second, &centres[i * 4]);
    }
    // Linear search for the centre with the least squared distance. The strict comparison keeps
    // the lowest index on ties.
    auto nearest = [&](const double* v) {
        int best = 0;
        double bestDistance = 1e300;
        for (int i = 0; i < paletteSize; ++i) {
            double d = 0;
            for (int k = 0; k < 4; ++k) {
                const double diff = v[k] - centres[i * 4 + k];
                d += diff * diff;
            }
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return best;
    };
    // Clustering runs only when there are more colours than entries. Otherwise the centres already
    // equal the colours and would not move.
    if (colours.size() > 256) {
        // A fixed eight rounds, with no convergence test, keeps the run time bounded and the
        // result deterministic.
        for (int round = 0; round < 8; ++round) {
            QVector<double> sums(paletteSize * 4, 0.0);
            QVector<double> weights(paletteSize, 0.0);
            // Each distinct colour adds its channels times its pixel count to its nearest centre.
            // A colour covering 500 pixels therefore pulls that centre 500 times as hard as one
            // covering a single pixel.
            for (const auto& entry : colours) {
                double v[4];
                channels(entry.second, v);
                const int i = nearest(v);
                for (int k = 0; k < 4; ++k) {
                    sums[i * 4 + k] += v[k] * entry.first;
                }
                weights[i] += entry.first;
            }
            for (int i = 0; i < paletteSize; ++i) {
                // A centre that attracted no colours this round keeps its old position instead of
                // dividing by zero.
                if (weights[i] > 0) {
                    for (int k = 0; k < 4; ++k) {
                        centres[i * 4 + k] = sums[i * 4 + k] / weights[i];
                    }
                }
            }
        }
    }
    QVector<QRgb> table(paletteSize);
    for (int i = 0; i < paletteSize; ++i) {
        // Rounds and clamps each channel to 0..255. Alpha is divided by the 1.5 weight to recover
        // a real alpha; for example, a centre alpha of 382.5 becomes 255.
        auto clamp = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
        table[i] = qRgba(clamp(centres[i * 4]), clamp(centres[i * 4 + 1]), clamp(centres[i * 4 + 2]),
            clamp(centres[i * 4 + 3] / 1.5));
    }
    // Caches the palette index for each distinct colour, so nearest runs once per colour rather
    // than once per pixel.
    QHash<QRgb, int> lookup;
    QImage indexed(argb.size(), QImage::Format_Indexed8);
    indexed.setColorTable(table);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            // Folds fully transparent pixels the same way as the histogram did, so they all map to
            // a single entry.
            const QRgb c = qAlpha(line[x]) == 0 ? 0u : line[x];
            auto found = lookup.constFind(c);
            if (found == lookup.constEnd()) {
                double v[4];
                channels(c, v);
                found = lookup.insert(c, nearest(v));
            }
            // paletteSize is at most 256, so every index fits in a uchar.
            out[x] = static_cast<uchar>(found.value());
        }
    }
    return indexed;
}

// ---------------------------------------------------------------- indicators

enum class BoxState { Unchecked, Checked, Disabled };

QImage checkbox(BoxState state)
{
    QImage image = canvas(46, 46);
    QPainter p(&image);
    begin(p);
    // The box runs from 3.5 to 42.5, and the 3-unit pen straddles that edge. The outer stroke edge
    // therefore lies 2 units inside the 46-unit canvas on every side.
    const QRectF box(3.5, 3.5, 39, 39);
    switch (state) {
    case BoxState::Unchecked:
        p.setPen(QPen(kBorder, 3));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 8, 8);
        break;
    case BoxState::Checked:
        p.setPen(QPen(kAccent, 3));
        p.setBrush(kAccent);
        p.drawRoundedRect(box, 8, 8);
        p.setPen(roundPen(Qt::white, 5.5));
        p.setBrush(Qt::NoBrush);
        // Three-point tick whose round caps and joins come from roundPen. It is drawn after
        // clearing the brush so the polyline is not filled.
        p.drawPolyline(QPolygonF({QPointF(12.5, 23.5), QPointF(20, 31), QPointF(34, 16)}));
        break;
    case BoxState::Disabled:
        p.setPen(QPen(kDisabledBorder, 3));
        p.setBrush(kDisabledFill);
        p.drawRoundedRect(box, 8, 8);
        break;
    }
    return image;
}

QImage radio(bool checked)
{
    QImage image = canvas(46, 46);
    QPainter p(&image);
    begin(p);
    const QPointF centre(23, 23);
    p.setPen(QPen(checked ? kAccent : kBorder, 3));
    p.setBrush(Qt::white);
    // A radius of 19.5 plus half the 3-unit pen puts the outer edge 21 units from the centre. That
    // leaves the same 2-unit margin as the checkbox.
    p.drawEllipse(centre, 19.5, 19.5);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        // The checked dot has no pen, so its radius of 10 is its full size.
        p.drawEllipse(centre, 10, 10);
    }
    return image;
}

QImage pullDown(const QColor& colour)
{
    QImage image = canvas(31, 18);
    QPainter p(&image);
    begin(p);
    p.setPen(roundPen(colour, 3));
    // A V spanning 8 to 23, centred on 15.5, the middle of the 31-unit width.
    p.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(15.5, 12.5), QPointF(23, 5)}));
    return image;
}

QImage nextArrow()
{
    QImage image = canvas(16, 27);
    QPainter p(&image);
    begin(p);
    p.setPen(roundPen(QColor(0x9E, 0x9E, 0x9E), 3.2));
    // A chevron pointing right, with its tip at 13.5, the middle of the 27-unit height.
    p.drawPolyline(QPolygonF({QPointF(4, 4), QPointF(12, 13.5), QPointF(4, 23)}));
    return image;
}

// ---------------------------------------------------------------- logos

// The program's mark: a blue tile holding a white key cap with the character
// for "character" on it.
void drawMark(QPainter& p, const QRectF& r)
{
    // The mark is a square of the smaller side, centred in r, so a non-square r leaves it
    // undistorted. For example, r = (10, 2, 120, 120) gives a tile spanning 10..130 by 2..122.
    const qreal s = std::min(r.width(), r.height());
    const QRectF tile(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    QLinearGradient tileFill(tile.topLeft(), tile.bottomLeft());
    tileFill.setColorAt(0, kAccent.lighter(112));
    tileFill.setColorAt(1, kAccentDark);
    p.setPen(Qt::NoPen);
    p.setBrush(tileFill);
    p.drawRoundedRect(tile, s * 0.22, s * 0.22);

    // The cap is inset 0.17s at the sides, 0.15s at the top and 0.19s at the bottom. A paler copy
    // drawn 0.05s lower first shows as a lower edge beneath the white cap.
    const QRectF cap = tile.adjusted(s * 0.17, s * 0.15, -s * 0.17, -s * 0.19);
    p.setBrush(QColor(0xC9, 0xDB, 0xF6));
    p.drawRoundedRect(cap.translated(0, s * 0.05), s * 0.12, s * 0.12);
    p.setBrush(Qt::white);
    p.drawRoundedRect(cap, s * 0.12, s * 0.12);

    p.setPen(kAccentDark);
    // The character's size follows the cap height, so it scales with the mark.
    p.setFont(cjkFont(cap.height() * 0.66, QFont::Bold));
    p.drawText(cap, Qt::AlignCenter, QStringLiteral("字"));
}

QImage logo()
{
    // The 120-unit mark at (10, 2) leaves 10 units on each side and 2 above and below. The image
    // is returned in ARGB, and drawImages turns it into a palette image.
    QImage image = canvas(140, 124);
    QPainter p(&image);
    begin(p);
    drawMark(p, QRectF(10, 2, 120, 120));
    // Finishes painting before the image is returned.
    p.end();
    return image;
}

// The mark fills a height x height square at the left, and the text area starts 0.22 * height
// after it. For example, 352 x 69 puts the text at x 84.18 with 267.82 units of width.
QImage markWithTitle(int width, int height, const QString& title, qreal textPixels)
{
    QImage image = canvas(width, height);
    QPainter p(&image);
    begin(p);
    drawMark(p, QRectF(0, 0, height, height));
    const QFont font = cjkFont(textPixels, QFont::Bold);
    p.setFont(font);
    p.setPen(kText);
    const QRectF textArea(height + height * 0.22, 0, width - height * 1.22, height);
    // Measures the title with the same font before drawing. A title wider than the area stops the
    // program instead of being clipped.
    if (QFontMetricsF(font).horizontalAdvance(title) > textArea.width()) {
        fail(QStringLiteral("title %1 does not fit").arg(title));
    }
    p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, title);
    return image;
}

// ---------------------------------------------------------------- window buttons

QImage closeButton(int size, qreal inset, qreal penWidth, const QColor& cross, const QColor& disc)
{
    QImage image = canvas(size, size);
    QPainter p(&image);
    begin(p);
    // A default-constructed QColor is invalid, so the normal buttons pass QColor() and get no
    // disc. Only the hover and pressed variants get a filled circle.
    if (disc.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        // The disc is inset one unit from every edge.
        p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    }
    p.setPen(roundPen(cross, penWidth));
    // Draws two diagonals inset from each corner; with size 32 and inset 11, the cross spans
    // 11..21.
    p.drawLine(QPointF(inset, inset), QPointF(size - inset, size - inset));
    p.drawLine(QPointF(size - inset, inset), QPointF(inset, size - inset));
    return image;
}

QImage minimiseBar(int width, int height, qreal barWidth, const QColor& colour)
{
    QImage image = canvas(width, height);
    QPainter p(&image);
    begin(p);
    // The pen is half the image height, and the line sits at mid-height. With round caps, the bar
    // reaches half a pen width past each end. For example, 41 x 8 with barWidth 24 gives a 4-unit
    // pen, a line from 8.5 to 32.5, and caps reaching 6.5 and 34.5.
    p.setPen(roundPen(colour, height / 2.0));
    const qreal x0 = (width - barWidth) / 2;
    p.drawLine(QPointF(x0, height / 2.0), QPointF(x0 + barWidth, height / 2.0));
    return image;
}

// ---------------------------------------------------------------- page icons

// Each page icon is drawn in a unit square (0..48) centred in its image.
using Glyph = std::function<void(QPainter&, const QColor&)>;

// Draws eight teeth, one every 45 degrees, each reaching from 11 to 21 units from the centre. The
// ring is two concentric circles; QPainterPath's default odd-even fill leaves the inner one, of
// radius 6.5, as a hole.
void glyphGear(QPainter& p, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QPointF centre(24, 24);
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(i * 45.0);
        p.drawRoundedRect(QRectF(-4.5, -21, 9, 10), 2, 2);
        p.restore();
    }
    QPainterPath ring;
    ring.addEllipse(centre, 15, 15);
    ring.addEllipse(centre, 6.5, 6.5);
    p.drawPath(ring);
}

void glyphKeyboard(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 10, 42, 28), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Two rows of five small squares at steps of 6.6 across and 6.5 down, with a wider bar drawn
    // below them.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 5; ++col) {
            p.drawRoundedRect(QRectF(9 + col * 6.6, 16 + row * 6.5, 3.8, 3.8), 1, 1);
        }
    }
    p.drawRoundedRect(QRectF(14, 29.5, 20, 3.6), 1.5, 1.5);
}

void glyphKeyCap(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(5, 5, 38, 38), 7, 7);
    p.drawRoundedRect(QRectF(12, 10, 24, 22), 4, 4);
    p.setPen(roundPen(c, 3));
    p.drawLine(QPointF(18, 21), QPointF(30, 21));
    p.drawPolyline(QPolygonF({QPointF(25, 16.5), QPointF(30, 21), QPointF(25, 25.5)}));
}

void glyphDone(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(24, 24), 19, 19);
    p.setPen(roundPen(c, 4));
    p.drawPolyline(QPolygonF({QPointF(15, 24.5), QPointF(21.5, 31), QPointF(33.5, 18)}));
}

void glyphBook(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Each half starts at the top of the centre line (24, 13), curves outward, runs down the outer
    // edge, and curves back to (24, 40). The straight line then draws the centre.
    QPainterPath left;
    left.moveTo(24, 13);
    left.cubicTo(18, 8, 10, 8, 5, 10);
    left.lineTo(5, 38);
    left.cubicTo(10, 36, 18, 36, 24, 40);
    QPainterPath right;
    right.moveTo(24, 13);
    right.cubicTo(30, 8, 38, 8, 43, 10);
    right.lineTo(43, 38);
    right.cubicTo(38, 36, 30, 36, 24, 40);
    p.drawPath(left);
    p.drawPath(right);
    p.drawLine(QPointF(24, 13), QPointF(24, 40));
}

void glyphCloud(QPainter& p, const QColor& c)
{
    QPainterPath cloud;
    // The winding fill makes the overlapping circles and rounded rectangle one solid shape.
    // simplified() merges them into a single outline before filling, and the white arrow is drawn
    // over it.
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(QPointF(17, 27), 10, 10);
    cloud.addEllipse(QPointF(27, 20), 12, 12);
    cloud.addEllipse(QPointF(36, 28), 8.5, 8.5);
    cloud.addRoundedRect(QRectF(9, 26, 33, 11), 5.5, 5.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(cloud.simplified());
    p.setPen(roundPen(Qt::white, 3));
    p.drawLine(QPointF(24.5, 34), QPointF(24.5, 23));
    p.drawPolyline(QPolygonF({QPointF(20, 27.5), QPointF(24.5, 23), QPointF(29, 27.5)}));
}

QImage pageIcon(int width, int height, const Glyph& glyph, const QColor& colour)
{
    QImage image = canvas(width, height);
    QPainter p(&image);
    begin(p);
    // The glyph's 48-unit square is scaled to the smaller side and centred. For example, 51 x 47
    // gives s = 47, an offset of (2, 0) and a scale of 47/48; 54 x 43 gives an offset of (5.5, 0).
    const qreal s = std::min(width, height);
    p.translate((width - s) / 2, (height - s) / 2);
    p.scale(s / 48.0, s / 48.0);
    glyph(p, colour);
    return image;
}

// ---------------------------------------------------------------- completion picture

QImage guideComplete()
{
    QImage image = canvas(241, 215);
    QPainter p(&image);
    begin(p);
    // 120.5 is the horizontal middle of the 241-unit width.
    const QPointF centre(120.5, 100);

    // The shadow gradient fades out at radius 80. It is painted into a flattened 80 x 11 ellipse
    // below the disc.
    QRadialGradient shadow(QPointF(120.5, 196), 80);
    shadow.setColorAt(0, QColor(0, 0, 0, 34));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(120.5, 196), 80, 11);

    // Two translucent halos, alpha 30 at radius 88 and alpha 55 at radius 74, sit behind the
    // 60-unit disc. Where they overlap, the inner ring shows darker.
    p.setBrush(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 30));
    p.drawEllipse(centre, 88, 88);
    p.setBrush(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 55));
    p.drawEllipse(centre, 74, 74);

    QLinearGradient disc(centre - QPointF(0, 60), centre + QPointF(0, 60));
    disc.setColorAt(0, kAccent.lighter(115));
    disc.setColorAt(1, kAccentDark);
    p.setBrush(disc);
    p.drawEllipse(centre, 60, 60);

    p.setPen(roundPen(Qt::white, 13));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(92, 101), QPointF(113, 122), QPointF(151, 82)}));

    // Confetti around the disc.
    struct Piece
    {
        QPointF at;
        qreal angle;
        QColor colour;
        bool dot;
    };
    // Six rotated strips and six dots. Dots ignore their angle.
    const Piece pieces[] = {
        {{30, 40}, 30, QColor(0xF5, 0xA6, 0x23), false},
        {{210, 36}, -25, QColor(0x4C, 0xC2, 0x7A), false},
        {{20, 120}, 70, kAccent, false},
        {{222, 128}, 15, QColor(0xF2, 0x6B, 0x6B), false},
        {{52, 178}, -40, QColor(0x4C, 0xC2, 0x7A), false},
        {{192, 180}, 50, QColor(0xF5, 0xA6, 0x23), false},
        {{62, 18}, 0, QColor(0xF2, 0x6B, 0x6B), true},
        {{180, 14}, 0, kAccent, true},
        {{8, 80}, 0, QColor(0xF5, 0xA6, 0x23), true},
        {{232, 86}, 0, QColor(0x4C, 0xC2, 0x7A), true},
        {{30, 160}, 0, kAccent, true},
        {{214, 160}, 0, QColor(0xF2, 0x6B, 0x6B), true},
    };
    p.setPen(Qt::NoPen);
    for (const Piece& piece : pieces) {
        p.setBrush(piece.colour);
        if (piece.dot) {
            p.drawEllipse(piece.at, 4, 4);
            continue;
        }
        p.save();
        p.translate(piece.at);
        p.rotate(piece.angle);
        // Each strip is 14 x 5, centred on its point and turned by its angle.
        p.drawRoundedRect(QRectF(-7, -2.5, 14, 5), 2.5, 2.5);
        p.restore();
    }
    return image;
}

// ---------------------------------------------------------------- font-size previews

// A candidate window as the input method shows it for the typed pinyin
// "ni'hao": the pinyin on top, the numbered candidates below, the first one
// highlighted, with candidates in the given pixel size.
QImage fontSizePreview(int width, int height, int size)
{
    QImage image = canvas(width, height);
    QPainter p(&image);
    begin(p);

    // Margin and corner radius grow with the candidate size; for example, size 16 gives a margin
    // of 6 and a radius of about 6.67.
    const qreal margin = 4 + size / 8.0;
    const QRectF window(margin, margin, width - 2 * margin, height - 2 * margin);
    const qreal radius = 4 + size / 6.0;

    // Soft shadow: stacked translucent outlines, darker towards the window.
    p.setPen(Qt::NoPen);
    // Draws one outline per unit of margin, from the outside in, each shifted one unit down so the
    // shadow is heavier below. Alpha uses integer division: with margin 6 it is 14 - 60/6 = 4 at i
    // = 6 and 14 - 10/6 = 13 at i = 1, never below 2.
    for (int i = static_cast<int>(margin); i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, std::max(2, 14 - i * 10 / static_cast<int>(margin))));
        p.drawRoundedRect(window.adjusted(-i, -i + 1, i, i + 1), radius + i, radius + i);
    }
    p.setPen(QPen(QColor(0xD6, 0xD6, 0xD6), 1));
    p.setBrush(Qt::white);
    // The half-unit inset puts the 1-unit border on whole pixels at scale 1.
    p.drawRoundedRect(window.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const QFont preeditFont = cjkFont(size * 0.8);
    const QFont candidateFont = cjkFont(size);
    const QFontMetricsF preeditMetrics(preeditFont);
    const QFontMetricsF candidateMetrics(candidateFont);

    // padX is the horizontal padding on both sides of the rows, so innerWidth is the room
    // candidates may use.
    const qreal padX = size * 0.9;
    const qreal innerWidth = window.width() - 2 * padX;
    const QStringList words = {
        QStringLiteral("你好"),
        QStringLiteral("你好啊"),
        QStringLiteral("拟好"),
        QStringLiteral("你号"),
        QStringLiteral("尼豪"),
        QStringLiteral("你"),
        QStringLiteral("泥"),
        QStringLiteral("尼"),
        QStringLiteral("逆"),
    };
    QVector<QString> numbers;
    QVector<qreal> widths;
    // Each candidate's width is its number label plus its word, both measured with the candidate
    // font.
    for (int i = 0; i < words.size(); ++i) {
        numbers.append(QStringLiteral("%1.").arg(i + 1));
        widths.append(
            candidateMetrics.horizontalAdvance(numbers.last()) + candidateMetrics.horizontalAdvance(words[i]));
    }
    // As many candidates as fit with at least a modest gap; the gap then
    // grows to fill the bar, up to twice the size.
    const qreal minGap = size * 0.9;
    int count = 0;
    qreal used = 0;
    // Greedy fill: a candidate is taken only if it still fits together with the minimum gap before
    // it. The first candidate adds no gap.
    while (count < words.size() && used + widths[count] + (count > 0 ? minGap : 0) <= innerWidth) {
        used += widths[count] + (count > 0 ? minGap : 0);
        ++count;
    }
    // Fewer than three candidates stops the program, naming the size. Requiring three also keeps
    // count - 1 at 2 or more, so the gap division below never divides by zero.
    if (count < 3) {
        fail(QStringLiteral("preview %1 too narrow").arg(size));
    }
    qreal textWidth = 0;
    for (int i = 0; i < count; ++i) {
        textWidth += widths[i];
    }
    // Spreads the leftover width evenly between candidates, capped at twice the size, so a short
    // row ends early instead of stretching. Because every candidate fit with minGap, an uncapped
    // gap is never smaller than minGap.
    const qreal gap = std::min((innerWidth - textWidth) / (count - 1), size * 2.0);

    const qreal preeditHeight = preeditMetrics.height();
    const qreal candidateHeight = candidateMetrics.height();
    // The free height is split 32% above the pinyin and 36% between the pinyin and the candidates,
    // which leaves 32% below.
    const qreal free = window.height() - preeditHeight - candidateHeight;
    const qreal top = window.top() + free * 0.32;
    const qreal middle = free * 0.36;

    // Pinyin being typed, with the caret after it.
    p.setFont(preeditFont);
    p.setPen(kAccent);
    const QString pinyin = QStringLiteral("ni'hao");
    const QPointF pinyinBase(window.left() + padX, top + preeditMetrics.ascent());
    p.drawText(pinyinBase, pinyin);
    // The caret sits 0.12 size past the end of the pinyin and spans 8% to 92% of the pinyin line
    // height.
    const qreal caretX = pinyinBase.x() + preeditMetrics.horizontalAdvance(pinyin) + size * 0.12;
    p.setPen(QPen(kAccent, std::max(1.0, size / 16.0)));
    p.drawLine(QPointF(caretX, top + preeditHeight * 0.08), QPointF(caretX, top + preeditHeight * 0.92));

    // The separator sits halfway down the middle gap and extends half of padX into the padding on
    // each side.
    const qreal separatorY = top + preeditHeight + middle / 2;
    p.setPen(QPen(QColor(0xEC, 0xEC, 0xEC), std::max(1.0, size / 20.0)));
    p.drawLine(QPointF(window.left() + padX / 2, separatorY), QPointF(window.right() - padX / 2, separatorY));

    const qreal candidateTop = top + preeditHeight + middle;
    const qreal baseline = candidateTop + candidateMetrics.ascent();
    qreal x = window.left() + padX;
    p.setFont(candidateFont);
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            // The highlight pads the first candidate by 0.35 size on each side and by 0.18 size
            // above and below.
            const QRectF highlight(
                x - size * 0.35, candidateTop - size * 0.18, widths[i] + size * 0.7, candidateHeight + size * 0.36);
            p.setPen(Qt::NoPen);
            p.setBrush(kAccentPale);
            p.drawRoundedRect(highlight, size * 0.2, size * 0.2);
        }
        p.setPen(i == 0 ? kAccent : QColor(0x99, 0x99, 0x99));
        p.drawText(QPointF(x, baseline), numbers[i]);
        const qreal wordX = x + candidateMetrics.horizontalAdvance(numbers[i]);
        p.setPen(i == 0 ? kAccentDark : QColor(0x22, 0x22, 0x22));
        p.drawText(QPointF(wordX, baseline), words[i]);
        // Advances by the same widths the counting loop summed, so the row matches the fit
        // computed above.
        x += widths[i] + gap;
    }
    return image;
}

struct PreviewSize
{
    int size;
    int width;
    int height;
};

// One row per candidate size: its size and the image's width and height in units. The same row
// names the file N.png and gives the size that saveRgba checks.
const PreviewSize kPreviews[] = {
    {16, 506, 139},
    {18, 554, 149},
    {20, 614, 158},
    {22, 651, 160},
    {24, 715, 180},
    {26, 770, 178},
    {28, 808, 179},
    {30, 864, 189},
    {32, 920, 198},
    {34, 959, 205},
    {36, 1017, 217},
    {38, 1073, 227},
    {40, 1115, 226},
    {42, 1172, 234},
    {44, 1231, 247},
    {46, 1267, 252},
    {48, 1325, 258},
};

// Draws the images of one scale into root: at scale 1 every image, at scale 2
// the variants of those the guide shows (indicators, arrows, logos, the
// closing picture and the previews), none of the images it only carries.
void drawImages(const QDir& root, int scale)
{
    // g_scale is global and set first, so every canvas, scaledName and saveRgba call in this pass
    // uses it.
    g_scale = scale;
    // Builds the unscaled path; scaledName adds the @2x suffix when needed.
    auto icon = [&](const char* name) { return root.filePath(QStringLiteral("icons/%1").arg(QLatin1String(name))); };

    saveRgba(checkbox(BoxState::Unchecked), icon("checkbox.png"), 46, 46);
    saveRgba(checkbox(BoxState::Checked), icon("checkbox_checked.png"), 46, 46);
    saveRgba(checkbox(BoxState::Disabled), icon("checkbox_disabled.png"), 46, 46);
    saveRgba(radio(false), icon("radio.png"), 46, 46);
    saveRgba(radio(true), icon("radio_checked.png"), 46, 46);
    saveRgba(pullDown(QColor(0x70, 0x70, 0x70)), icon("pull_down.png"), 31, 18);
    saveRgba(pullDown(QColor(0xC4, 0xC4, 0xC4)), icon("pull_down_disabled.png"), 31, 18);
    saveRgba(nextArrow(), icon("icon_next.png"), 16, 27);

    // The logo bypasses saveRgba because it is written as a palette image. Its size is checked
    // here, and a wrong size or a failed write gives the same message.
    const QString logoFile = scaledName(icon("logo.png"));
    const QImage logoImage = toPalette(logo());
    if (logoImage.size() != QSize(140, 124) * scale || !logoImage.save(logoFile, "PNG")) {
        fail(QStringLiteral("cannot write %1").arg(logoFile));
    }
    saveRgba(markWithTitle(352, 69, QStringLiteral("输入法设置向导"), 36), icon("icon_guide_logo.png"), 352, 69);

    saveRgba(guideComplete(), root.filePath(QStringLiteral("images/guide_complete.png")), 241, 215);

    for (const PreviewSize& preview : kPreviews) {
        saveRgba(fontSizePreview(preview.width, preview.height, preview.size),
            root.filePath(QStringLiteral("fontsize_image/%1.png").arg(preview.size)), preview.width, preview.height);
    }

    // Everything below is drawn only at scale 1.
    if (scale != 1) {
        return;
    }
    saveRgba(markWithTitle(138, 27, QStringLiteral("设置向导"), 17), icon("guide_logo.png"), 138, 27);
    saveRgba(markWithTitle(390, 77, QStringLiteral("输入法设置"), 44), icon("setting_logo.png"), 390, 77);

    const QColor grey(0x8C, 0x8C, 0x8C);
    saveRgba(closeButton(44, 14, 3, grey, QColor()), icon("btn_close.png"), 44, 44);
    saveRgba(closeButton(32, 11, 2.4, grey, QColor()), icon("btn_close_normal.png"), 32, 32);
    saveRgba(closeButton(32, 11, 2.4, Qt::white, kCloseRed), icon("btn_close_hover.png"), 32, 32);
    saveRgba(closeButton(32, 11, 2.4, Qt::white, kCloseRedDark), icon("btn_close_pressed.png"), 32, 32);
    {
        // The large minimise picture is a thin line in the middle of its square.
        QImage image = canvas(48, 48);
        QPainter p(&image);
        begin(p);
        p.setPen(roundPen(grey, 3));
        p.drawLine(QPointF(15, 24), QPointF(33, 24));
        p.end();
        saveRgba(image, icon("btn_min.png"), 48, 48);
    }
    saveRgba(minimiseBar(41, 8, 24, grey), icon("btn_min_normal.png"), 41, 8);
    saveRgba(minimiseBar(41, 8, 24, QColor(0x55, 0x55, 0x55)), icon("btn_min_hover.png"), 41, 8);
    saveRgba(minimiseBar(41, 8, 24, kAccent), icon("btn_min_pressed.png"), 41, 8);

    struct PageIcon
    {
        int width;
        int height;
        Glyph glyph;
    };
    // The index in this array becomes N in icon_page_N.png, so the order of entries decides the
    // file names.
    const PageIcon pages[] = {
        {51, 47, glyphGear},
        {54, 43, glyphKeyboard},
        {47, 51, glyphKeyCap},
        {48, 48, glyphDone},
        {48, 48, glyphBook},
        {54, 47, glyphCloud},
    };
    // Each page gets a grey plain image and an accent checked image, drawn from the same glyph.
    for (int i = 0; i < 6; ++i) {
        const PageIcon& page = pages[i];
        const QString plain = root.filePath(QStringLiteral("icons/icon_page_%1.png").arg(i));
        const QString checked = root.filePath(QStringLiteral("icons/icon_page_%1_check.png").arg(i));
        saveRgba(pageIcon(page.width, page.height, page.glyph, kIconGrey), plain, page.width, page.height);
        saveRgba(pageIcon(page.width, page.height, page.glyph, kAccent), checked, page.width, page.height);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // A QGuiApplication must exist before fonts can be loaded or text painted onto a QImage.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        fail(QStringLiteral("usage: image_generator <ui_setting directory> [scale...]"));
    }
    // The scales to draw, 1 and 2 by default. Drawing only 2 leaves the
    // committed 1x files alone: another Qt build or CPU may round a few
    // antialiased pixels differently.
    QVector<int> scales;
    // Arguments after the directory are scales. Anything but "1" or "2" stops the program before
    // drawing. A scale given twice is drawn twice, writing the same files again.
    for (int i = 2; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg != "1" && arg != "2") {
            fail(QStringLiteral("scale must be 1 or 2, not %1").arg(QString::fromLocal8Bit(arg)));
        }
        scales.append(arg.toInt());
    }
    if (scales.isEmpty()) {
        scales = {1, 2};
    }
    const int fontId = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty()) {
        fail(QStringLiteral("font %1 missing (install fonts-wqy-microhei)").arg(QString::fromLatin1(kFontFile)));
    }
    g_family = families.first();
    // Checks that a 16-pixel font of the family really resolves to it, so no fallback font is
    // drawn without notice.
    if (!QFontInfo(cjkFont(16)).family().startsWith(g_family)) {
        fail(QStringLiteral("font %1 not used").arg(g_family));
    }

    const QDir root(QString::fromLocal8Bit(argv[1]));
    // Creates the three output subdirectories before any drawing, so saves do not fail on a
    // missing directory. mkpath also succeeds when a directory already exists.
    for (const char* sub : {"icons", "fontsize_image", "images"}) {
        if (!root.mkpath(QString::fromLatin1(sub))) {
            fail(QStringLiteral("cannot create %1").arg(QString::fromLatin1(sub)));
        }
    }
    // Draws each scale in the order given: 1 and then 2 by default.
    for (int scale : scales) {
        drawImages(root, scale);
    }
    return 0;
}
