// SPDX-License-Identifier: GPL-2.0-or-later
// Shared helpers of the page tests: a main() that isolates the configuration
// directory, user-like choosing in a combo box popup, and a form table.
#ifndef PAGE_TEST_SUPPORT_H
#define PAGE_TEST_SUPPORT_H

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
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

// Columns of a form table: one row per widget that the form places.
inline void addFormColumns()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry"); // null: placed by a layout
    QTest::addColumn<QString>("text");
}

inline void addFormRow(
    const char* name, const char* className, const char* parentName, const QRect& geometry, const char* text)
{
    QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(className) << QString::fromUtf8(parentName)
                        << geometry << QString::fromUtf8(text);
}

// Checks the current row of a form table against `page`: the widget exists
// under that name, is of that (promoted) class, sits in that parent at that
// geometry and shows that text.
inline void checkFormWidget(const QWidget& page)
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    auto* widget = page.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QVERIFY(widget->parentWidget());
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    if (!geometry.isNull()) {
        QCOMPARE(widget->geometry(), geometry);
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(label->text(), text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QCOMPARE(button->text(), text);
    }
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
