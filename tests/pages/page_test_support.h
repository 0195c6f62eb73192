// SPDX-License-Identifier: GPL-2.0-or-later
// Shared helpers of the page tests: a main() that isolates the configuration
// directory, user-like choosing in a combo box popup, and a form checker.
#ifndef PAGE_TEST_SUPPORT_H
#define PAGE_TEST_SUPPORT_H

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace PageTest
{

// Opens the popup with a click on the combo box, walks to `row` with the arrow
// keys and confirms with Return, as a keyboard user does once the list is open.
inline bool chooseComboItem(QComboBox* combo, int row)
{
    if (!combo || row < 0 || row >= combo->count()) {
        return false;
    }
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); })) {
        return false;
    }
    int at = view->currentIndex().row();
    while (at < row) {
        QTest::keyClick(view, Qt::Key_Down);
        ++at;
    }
    while (at > row) {
        QTest::keyClick(view, Qt::Key_Up);
        --at;
    }
    if (view->currentIndex().row() != row) {
        return false;
    }
    QTest::keyClick(view, Qt::Key_Return);
    return QTest::qWaitFor([view] { return !view->isVisible(); });
}

// Clicks the middle of a button, where a user aims. A press outside the
// button's hit area does nothing, so a button whose geometry leaves its label
// unclickable fails the test instead of being toggled behind the user's back.
inline void clickButton(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

// Names of the page's direct child widgets from the bottom of the stacking
// order to the top (the order of the children list).
inline QStringList stackingOrder(const QWidget* page)
{
    QStringList names;
    for (const QObject* child : page->children()) {
        if (child->isWidgetType() && !child->objectName().isEmpty()) {
            names << child->objectName();
        }
    }
    return names;
}

} // namespace PageTest

// Each test process gets a fresh, empty configuration directory, set before
// the application object (and so before GLib caches its user dirs).
#define PAGE_TEST_MAIN(TestClass)                                                                                      \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QTemporaryDir configHome;                                                                                      \
        if (!configHome.isValid()) {                                                                                   \
            return 1;                                                                                                  \
        }                                                                                                              \
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());                                                   \
        QApplication app(argc, argv);                                                                                  \
        TestClass tc;                                                                                                  \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

#endif // PAGE_TEST_SUPPORT_H
