// SPDX-License-Identifier: GPL-2.0-or-later
//
// The styled controls, checked on the pixels they paint: the indicator images
// per state, the combo box and its arrow, and the popup rows of ComboStyle.

#include "combo_style.h"
#include "my_checkbox.h"
#include "my_radiobutton.h"
#include "styled_combobox.h"

#include "../contrast_ratio.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QtTest>

#include <memory>

namespace
{
const QRgb kSentinel = qRgb(0xFF, 0x00, 0xFF);
const QColor kHighlightedText(0xD0, 0x10, 0x10);
const QColor kButtonText(0x10, 0x10, 0xD0);
const QSize kRow(140, 30);

int channelDistance(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

QImage blank(QSize size = kRow)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(kSentinel);
    return image;
}

QImage drawWith(const QStyle* style, QStyle::ControlElement element, const QStyleOption& option, const QWidget* widget)
{
    QImage image = blank();
    QPainter painter(&image);
    style->drawControl(element, &option, &painter, widget);
    painter.end();
    return image;
}

QStyleOptionMenuItem menuItem(const QString& text, bool selected)
{
    QStyleOptionMenuItem option;
    option.rect = QRect(QPoint(0, 0), kRow);
    option.text = text;
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    option.palette.setColor(QPalette::HighlightedText, kHighlightedText);
    option.palette.setColor(QPalette::ButtonText, kButtonText);
    option.font = QApplication::font();
    option.font.setPixelSize(16);
    return option;
}

// Bounding box of the pixels that are neither background nor sentinel.
QRect inkBox(const QImage& image, QRgb background, int* nearPen = nullptr, QRgb pen = 0)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (c == kSentinel || channelDistance(c, background) < 40) {
                continue;
            }
            box |= QRect(x, y, 1, 1);
            if (nearPen && channelDistance(c, pen) < 60) {
                ++*nearPen;
            }
        }
    }
    return box;
}

// The indicator image a check box or radio button paints, scaled to the
// indicator and laid over the widget's background.
QImage indicatorOf(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.state |= button->isChecked() ? QStyle::State_On : QStyle::State_Off;
    const bool radio = qobject_cast<QRadioButton*>(button);
    const QRect rect = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    return button->grab().toImage().convertToFormat(QImage::Format_ARGB32).copy(rect);
}

double meanDistance(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            sum += channelDistance(a.pixel(x, y), b.pixel(x, y));
        }
    }
    return sum / (a.width() * a.height());
}

QImage resourceOver(const QString& path, QSize size, QRgb background)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), QImage(path));
    painter.end();
    return image;
}
} // namespace

class TestStyledControls : public QObject
{
    Q_OBJECT

private slots:
    void indicatorsShowTheirStateImage_data();
    void indicatorsShowTheirStateImage();
    void comboArrowFollowsEnabledState();
    void popupRowIsPaintedFlatAndCentred_data();
    void popupRowIsPaintedFlatAndCentred();
    void otherRowsAreLeftToTheBaseStyle_data();
    void otherRowsAreLeftToTheBaseStyle();
    void nonMenuItemOptionDrawsNothing();
    void openPopupUsesComboStyle_data();
    void openPopupUsesComboStyle();
    void comboStyleLivesAsLongAsItsComboBox();
    void comboIsNamedByItsLabel_data();
    void comboIsNamedByItsLabel();
    void closedListFollowsValue();
    void radioGroupIsOneTabStopAtItsChoice_data();
    void radioGroupIsOneTabStopAtItsChoice();
};

void TestStyledControls::indicatorsShowTheirStateImage_data()
{
    QTest::addColumn<bool>("radio");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("image");

    QTest::newRow("check box unchecked") << false << false << true << "checkbox.png";
    QTest::newRow("check box checked") << false << true << true << "checkbox_checked.png";
    QTest::newRow("check box disabled") << false << false << false << "checkbox_disabled.png";
    QTest::newRow("check box checked, disabled") << false << true << false << "checkbox_disabled.png";
    QTest::newRow("radio unchecked") << true << false << true << "radio.png";
    QTest::newRow("radio checked") << true << true << true << "radio_checked.png";
    // The radio sheet has no disabled rule: the state image stays.
    QTest::newRow("radio checked, disabled") << true << true << false << "radio_checked.png";
}

void TestStyledControls::indicatorsShowTheirStateImage()
{
    // Catches an indicator rule that does not apply (a typo in a selector or
    // an image path), so the toolkit's own indicator or the wrong state's
    // image is painted.
    QFETCH(bool, radio);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    QFETCH(QString, image);

    QWidget window;
    window.resize(200, 60);
    QAbstractButton* button = nullptr;
    if (radio) {
        button = new MyRadioButton(&window);
        button->setText(QStringLiteral("全拼"));
    } else {
        button = new MyCheckBox(QStringLiteral("模糊音"), &window);
    }
    button->setGeometry(10, 10, 150, 30);
    button->setChecked(checked);
    button->setEnabled(enabled);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage shown = indicatorOf(button);
    QCOMPARE(shown.size(), QSize(18, 18));
    const QRgb background = button->grab().toImage().pixel(button->width() - 2, 2);

    const QStringList candidates = {
        "checkbox.png", "checkbox_checked.png", "checkbox_disabled.png", "radio.png", "radio_checked.png"};
    QString nearest;
    double best = 1e9;
    for (const QString& candidate : candidates) {
        const double d =
            meanDistance(shown, resourceOver(QStringLiteral(":/icons/icons/") + candidate, shown.size(), background));
        if (d < best) {
            best = d;
            nearest = candidate;
        }
    }
    QCOMPARE(nearest, image);
    QVERIFY2(best < 12, qPrintable(QString::number(best)));
}

void TestStyledControls::comboArrowFollowsEnabledState()
{
    // Catches a drop-down arrow that is not the image (or keeps the normal
    // image when disabled) and a combo box that is not flat light grey.
    StyledComboBox combo;
    combo.addItems({QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("9")});
    combo.resize(120, 30);

    auto darkestInArrowArea = [&combo]() {
        const QImage image = combo.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int darkest = 255;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = image.width() - 30; x < image.width(); ++x) {
                darkest = qMin(darkest, qGray(image.pixel(x, y)));
            }
        }
        return darkest;
    };

    const QImage face = combo.grab().toImage();
    QCOMPARE(QColor(face.pixel(6, 4)), QColor(0xF5, 0xF5, 0xF5));
    const int enabled = darkestInArrowArea();
    combo.setEnabled(false);
    const int disabled = darkestInArrowArea();
    // pull_down.png is drawn in #707070, pull_down_disabled.png in #C4C4C4.
    QVERIFY2(enabled < 0x90, qPrintable(QString::number(enabled)));
    QVERIFY2(disabled > 0xB0 && disabled < 0xE0, qPrintable(QString::number(disabled)));
}

void TestStyledControls::popupRowIsPaintedFlatAndCentred_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byProperty");

    QTest::newRow("plain row") << false << "二十四" << false;
    QTest::newRow("selected row") << true << "二十四" << false;
    QTest::newRow("empty row") << false << "" << false;
    QTest::newRow("empty selected row") << true << "" << false;
    QTest::newRow("row marked by the style object") << true << "36" << true;
}

void TestStyledControls::popupRowIsPaintedFlatAndCentred()
{
    // Catches a wrong row colour, a background that reaches the last column,
    // text that is not centred or not in the state's pen, and an empty row
    // that still paints something.
    QFETCH(bool, selected);
    QFETCH(QString, text);
    QFETCH(bool, byProperty);

    StyledComboBox combo;
    auto* style = combo.findChild<ComboStyle*>();
    QVERIFY(style);
    QMenu menu;
    QObject marked;
    marked.setProperty("_q_isComboBoxPopupItem", true);

    QStyleOptionMenuItem option = menuItem(text, selected);
    const QWidget* widget = &combo;
    if (byProperty) {
        option.styleObject = &marked;
        widget = &menu;
    }
    const QImage image = drawWith(style, QStyle::CE_MenuItem, option, widget);

    const QRgb background = selected ? qRgb(0xF6, 0xF6, 0xF6) : qRgb(0xFF, 0xFF, 0xFF);
    for (int y = 0; y < kRow.height(); ++y) {
        QCOMPARE(image.pixel(kRow.width() - 1, y), kSentinel);
    }
    for (const QPoint corner : {QPoint(0, 0), QPoint(kRow.width() - 2, 0), QPoint(0, kRow.height() - 1),
             QPoint(kRow.width() - 2, kRow.height() - 1)}) {
        QCOMPARE(image.pixel(corner), background);
    }

    int inPen = 0;
    const QColor pen = selected ? kHighlightedText : kButtonText;
    const QRect ink = inkBox(image, background, &inPen, pen.rgb());
    if (text.isEmpty()) {
        QVERIFY2(ink.isNull(), "an empty row paints only its background");
        return;
    }
    QVERIFY(!ink.isNull());
    QVERIFY2(inPen > 10, "text in the pen of the row's state");
    // Centred in the full row, not in the narrowed background.
    QVERIFY2(qAbs((ink.left() + ink.right() + 1) - kRow.width()) <= 3, qPrintable(QString::number(ink.left())));
    QVERIFY2(qAbs((ink.top() + ink.bottom() + 1) - kRow.height()) <= 4, qPrintable(QString::number(ink.top())));
}

void TestStyledControls::otherRowsAreLeftToTheBaseStyle_data()
{
    QTest::addColumn<int>("element");
    QTest::addColumn<QString>("widgetKind");
    QTest::addColumn<QString>("property");

    const int menuItemElement = QStyle::CE_MenuItem;
    QTest::newRow("menu row of a menu") << menuItemElement << "menu"
                                        << "none";
    QTest::newRow("menu row without widget") << menuItemElement << "none"
                                             << "none";
    QTest::newRow("menu row, property false") << menuItemElement << "menu"
                                              << "false";
    QTest::newRow("other element on a combo box") << int(QStyle::CE_MenuBarItem) << "combo"
                                                  << "none";
}

void TestStyledControls::otherRowsAreLeftToTheBaseStyle()
{
    // Catches a style that repaints every menu of the program (or other
    // elements of the combo box) instead of only the combo box's popup rows.
    QFETCH(int, element);
    QFETCH(QString, widgetKind);
    QFETCH(QString, property);

    StyledComboBox combo;
    QMenu menu;
    auto* style = combo.findChild<ComboStyle*>();
    QVERIFY(style);
    QObject styleObject;
    QStyleOptionMenuItem option = menuItem(QStringLiteral("设置"), true);
    if (property != QLatin1String("none")) {
        styleObject.setProperty("_q_isComboBoxPopupItem", property == QLatin1String("true"));
        option.styleObject = &styleObject;
    }
    const QWidget* widget = nullptr;
    if (widgetKind == QLatin1String("menu")) {
        widget = &menu;
    } else if (widgetKind == QLatin1String("combo")) {
        widget = &combo;
    }

    const auto ce = static_cast<QStyle::ControlElement>(element);
    const QImage ours = drawWith(style, ce, option, widget);
    const QImage base = drawWith(style->baseStyle(), ce, option, widget);
    QCOMPARE(ours, base);
    // The base style paints something here, so the comparison means something.
    QVERIFY(ours != blank());
}

void TestStyledControls::nonMenuItemOptionDrawsNothing()
{
    // Catches a cast that is not checked: a menu-item request with another
    // kind of option must draw nothing, not read a wrong type.
    StyledComboBox combo;
    auto* style = combo.findChild<ComboStyle*>();
    QVERIFY(style);

    QStyleOption plain;
    plain.rect = QRect(QPoint(0, 0), kRow);
    QCOMPARE(drawWith(style, QStyle::CE_MenuItem, plain, &combo), blank());

    QStyleOptionMenuItem tooOld = menuItem(QStringLiteral("旧"), true);
    tooOld.version = 0;
    QCOMPARE(drawWith(style, QStyle::CE_MenuItem, tooOld, &combo), blank());
}

void TestStyledControls::openPopupUsesComboStyle_data()
{
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("mouse") << false;
    QTest::newRow("keyboard") << true;
}

void TestStyledControls::openPopupUsesComboStyle()
{
    // Catches a popup that is not painted by ComboStyle through the combo
    // box's style sheet (a plain list view, or the toolkit's menu rows), a
    // current row that a keyboard user cannot tell from the others (the
    // light grey alone is 1.08:1 against white), and a marker that changes
    // the rows under the mouse.
    QFETCH(bool, keyboard);

    QWidget window;
    window.resize(200, 100);
    auto* combo = new StyledComboBox(&window);
    combo->setGeometry(20, 20, 120, 30);
    combo->addItems({QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20")});
    combo->setCurrentIndex(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAbstractItemView* view = combo->view();
    if (keyboard) {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Space);
    } else {
        QTest::mouseClick(combo, Qt::LeftButton);
    }
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(combo->keyboardInPopup(), keyboard);

    auto checkRows = [&](int selectedRow) {
        const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const qreal ratio = image.devicePixelRatio();
        for (int row = 0; row < 3; ++row) {
            // The rows span the viewport; their painted rectangle may be wider
            // than the viewport (the list's contents width), so only the part
            // that is seen is checked.
            const QRect rect = view->visualRect(combo->model()->index(row, 0));
            const QRect device(0, qRound(rect.top() * ratio), image.width(), qRound(rect.height() * ratio));
            const bool selected = row == selectedRow;
            const QRgb expected = selected ? qRgb(0xF6, 0xF6, 0xF6) : qRgb(0xFF, 0xFF, 0xFF);
            const bool marked = selected && keyboard;
            // Inside a marked row's ring the row keeps its colour.
            const int inset = marked ? 4 : 1;
            QCOMPARE(QColor(image.pixel(device.left() + inset, device.top() + inset + 1)), QColor(expected));
            QCOMPARE(QColor(image.pixel(device.right() - inset - 2, device.bottom() - inset - 1)), QColor(expected));
            // The marker: the left edge and the top and bottom edges across
            // the row, at 3:1 or more against the white rows.
            const QRgb edge = image.pixel(device.left(), device.center().y());
            const QRgb top = image.pixel(device.center().x(), device.top());
            const QRgb bottom = image.pixel(device.center().x(), device.bottom());
            if (marked) {
                for (QRgb c : {edge, top, bottom})
                    QVERIFY2(contrastRatio(c, qRgb(0xFF, 0xFF, 0xFF)) >= 3.0,
                        qPrintable(QStringLiteral("row %1 marker %2").arg(row).arg(QColor(c).name())));
            } else {
                for (QRgb c : {edge, top, bottom})
                    QCOMPARE(QColor(c), QColor(expected));
            }
            const QRect ink = inkBox(image.copy(device.adjusted(inset, inset, -inset, -inset)), expected);
            QVERIFY2(!ink.isNull(), "every row shows its text");
            QVERIFY2(qAbs((ink.left() + ink.right() + 1 + 2 * inset) - device.width()) <= 3 * ratio,
                qPrintable(QStringLiteral("row %1 text at %2").arg(row).arg(ink.left())));
        }
    };
    // The current item is selected when the list opens; the arrow keys, or
    // the pointer, move the selection and the light row with it.
    checkRows(1);
    if (QTest::currentTestFailed()) {
        return;
    }
    if (keyboard) {
        QTest::keyClick(view, Qt::Key_Down);
    } else {
        const QRect row = view->visualRect(combo->model()->index(2, 0));
        QTest::mouseMove(view->viewport(), QPoint(view->viewport()->width() / 2, row.center().y()));
        QTRY_COMPARE(view->currentIndex().row(), 2);
    }
    checkRows(2);
    if (QTest::currentTestFailed()) {
        return;
    }

    if (keyboard) {
        // The pointer taking over clears the marker.
        const QRect row = view->visualRect(combo->model()->index(0, 0));
        QTest::mouseMove(view->viewport(), QPoint(view->viewport()->width() / 2, row.center().y()));
        QTRY_COMPARE(view->currentIndex().row(), 0);
        QVERIFY(!combo->keyboardInPopup());
    }
    combo->hidePopup();
}

void TestStyledControls::comboStyleLivesAsLongAsItsComboBox()
{
    // Catches a leaked style (setStyle does not take ownership) and a style
    // freed while its combo box still paints with it.
    auto combo = std::make_unique<StyledComboBox>();
    QPointer<ComboStyle> style = combo->findChild<ComboStyle*>();
    QVERIFY(style);
    combo->addItem(QStringLiteral("5"));
    QVERIFY(!combo->grab().isNull());
    QVERIFY(style);
    combo.reset();
    QVERIFY(style.isNull());
}

void TestStyledControls::comboIsNamedByItsLabel_data()
{
    QTest::addColumn<QString>("buddyText");      // empty: no label
    QTest::addColumn<QString>("accessibleName"); // empty: none set
    QTest::addColumn<QString>("name");

    QTest::newRow("label") << "候选词个数"
                           << "" << QStringLiteral("候选词个数");
    QTest::newRow("label with a mnemonic") << "方式&一"
                                           << "" << QStringLiteral("方式一");
    QTest::newRow("accessible name") << ""
                                     << "字体大小" << QStringLiteral("字体大小");
    QTest::newRow("accessible name over label") << "方式一"
                                                << "双拼方案" << QStringLiteral("双拼方案");
    QTest::newRow("unlabelled: the shown item") << ""
                                                << "" << QStringLiteral("18");
}

void TestStyledControls::comboIsNamedByItsLabel()
{
    // Catches a combo box that screen readers announce by its value alone
    // ("5", "16") although it has a label, and one that lost the value, the
    // popup list or the action that opens it.
    QFETCH(QString, buddyText);
    QFETCH(QString, accessibleName);
    QFETCH(QString, name);

    QWidget window;
    window.resize(240, 80);
    auto* combo = new StyledComboBox(&window);
    combo->setGeometry(110, 20, 100, 30);
    combo->addItems({QStringLiteral("16"), QStringLiteral("18"), QStringLiteral("20")});
    combo->setCurrentIndex(1);
    if (!buddyText.isEmpty()) {
        auto* label = new QLabel(buddyText, &window);
        label->setGeometry(10, 20, 90, 30);
        label->setBuddy(combo);
    }
    if (!accessibleName.isEmpty())
        combo->setAccessibleName(accessibleName);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("18"));
    // Readers take a closed list's value from its text.
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("18"));
    combo->setCurrentIndex(2);
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("20"));
    QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("20"));
    if (!buddyText.isEmpty() || !accessibleName.isEmpty())
        QCOMPARE(iface->text(QAccessible::Name), name);

    QCOMPARE(iface->childCount(), 1);
    QAccessibleInterface* list = iface->child(0);
    QVERIFY(list);
    QCOMPARE(list->object(), combo->view());
    QCOMPARE(iface->indexOfChild(list), 0);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleActionInterface* actions = iface->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(combo->view()->isVisible());
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(!combo->view()->isVisible());
}

void TestStyledControls::closedListFollowsValue()
{
    // Catches a list whose current row stays behind the value while closed:
    // the row that readers are pointed to (and that the list opens on)
    // would be the old value. The announcement itself needs a running
    // accessibility bridge and is checked on the real program.
    QWidget window;
    window.resize(240, 80);
    auto* combo = new StyledComboBox(&window);
    combo->setGeometry(110, 20, 100, 30);
    combo->addItems({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());

    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->view()->currentIndex().row(), 1);
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), QStringLiteral("7"));
    QCOMPARE(combo->view()->currentIndex().row(), 2);
    QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(combo->view()->currentIndex().row(), 1);
    QVERIFY(combo->hasFocus());
    QVERIFY(!combo->view()->isVisible());
}

void TestStyledControls::radioGroupIsOneTabStopAtItsChoice_data()
{
    QTest::addColumn<bool>("buttonGroup"); // else auto-exclusive siblings
    QTest::addColumn<int>("checked");      // -1: none

    for (bool group : {true, false}) {
        const char* kind = group ? "button group" : "siblings";
        QTest::addRow("%s, first checked", kind) << group << 0;
        QTest::addRow("%s, last checked", kind) << group << 2;
        QTest::addRow("%s, middle checked", kind) << group << 1;
        QTest::addRow("%s, none checked", kind) << group << -1;
    }
}

void TestStyledControls::radioGroupIsOneTabStopAtItsChoice()
{
    // Catches Tab entering a group of radio buttons at its first button
    // rather than at the checked one, or stopping at several of them.
    QFETCH(bool, buttonGroup);
    QFETCH(int, checked);

    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* box = new QWidget(&window);
    before->setGeometry(10, 10, 80, 30);
    box->setGeometry(10, 50, 300, 30);
    auto* group = buttonGroup ? new QButtonGroup(&window) : nullptr;
    QList<MyRadioButton*> radios;
    for (int i = 0; i < 3; ++i) {
        auto* radio = new MyRadioButton(box);
        radio->setText(QString::number(i));
        radio->setGeometry(i * 100, 0, 90, 30);
        if (group)
            group->addButton(radio);
        radios << radio;
        // A form checks a button before it makes the next ones.
        if (i == checked)
            radio->setChecked(true);
    }
    // Made last, so last in the focus chain.
    auto* after = new QPushButton(QStringLiteral("after"), &window);
    after->setGeometry(10, 90, 80, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // With none checked the toolkit's rule stays: the first button.
    MyRadioButton* stop = radios.at(checked < 0 ? 0 : checked);
    auto key = [&window](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.windowHandle(), Qt::Key(key), modifiers);
    };
    before->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), before);
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), stop);
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), stop);
    if (checked < 0)
        return;

    // An arrow key checks the next button, which becomes the stop.
    key(checked == 2 ? Qt::Key_Left : Qt::Key_Right);
    MyRadioButton* moved = radios.at(checked == 2 ? 1 : checked + 1);
    QCOMPARE(QApplication::focusWidget(), moved);
    QVERIFY(moved->isChecked());
    key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), before);
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), moved);

    // Checked from code (a page showing its record), too.
    radios.at(0)->setChecked(true);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), radios.at(0));
}

QTEST_MAIN(TestStyledControls)

#include "tst_styled_controls.moc"
