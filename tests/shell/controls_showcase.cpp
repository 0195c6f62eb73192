// SPDX-License-Identifier: GPL-2.0-or-later
//
// A window with every styled control in each of its states, to look at the
// controls on a real display. Under Xvfb, for example:
//
//   Xvfb :5 -screen 0 1024x768x24 &
//   DISPLAY=:5 build/plain/tests/shell/controls_showcase --popup &
//   import -display :5 -window root shot.png
//
// With --popup the font-size combo box opens its list after a moment.

#include "image_widget.h"
#include "my_checkbox.h"
#include "my_radiobutton.h"
#include "styled_combobox.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>

// Builds one window holding each styled control in its unchecked, checked and disabled states,
// arranged in a two-column grid. It then runs the event loop until the application quits.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The application-wide sheet removes focus outlines and forces black text, so a control looks
    // the same whether or not it has focus.
    app.setStyleSheet(QStringLiteral("QWidget:focus{outline: none;}QWidget{color:black;}"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Styled controls"));
    // The selector matches by object name, so only the window gets the grey background and its
    // children keep their own look; the name set next must stay "showcase".
    window.setStyleSheet(QStringLiteral("QWidget#showcase{background-color:#ECECEC;}"));
    window.setObjectName(QStringLiteral("showcase"));
    auto* grid = new QGridLayout(&window);

    auto* logo = new ImageWidget(&window);
    logo->setFixedSize(136, 27);
    logo->set_image(QStringLiteral(":icons/icons/icon_guide_logo.png"), false);
    // The logo spans both columns of row 0, so the controls start at row 1.
    grid->addWidget(logo, 0, 0, 1, 2);

    auto* unchecked = new MyCheckBox(QStringLiteral("隐藏状态栏"), &window);
    auto* checked = new MyCheckBox(QStringLiteral("启用模糊音"), &window);
    checked->setChecked(true);
    auto* disabled = new MyCheckBox(QStringLiteral("自定义字号（禁用）"), &window);
    disabled->setEnabled(false);
    auto* disabledChecked = new MyCheckBox(QStringLiteral("已选（禁用）"), &window);
    disabledChecked->setChecked(true);
    disabledChecked->setEnabled(false);
    grid->addWidget(unchecked, 1, 0);
    grid->addWidget(checked, 2, 0);
    grid->addWidget(disabled, 3, 0);
    grid->addWidget(disabledChecked, 4, 0);

    auto* pinyin = new MyRadioButton(&window);
    pinyin->setText(QStringLiteral("拼音"));
    pinyin->setChecked(true);
    auto* wubi = new MyRadioButton(&window);
    wubi->setText(QStringLiteral("五笔"));
    auto* radioOff = new MyRadioButton(&window);
    radioOff->setText(QStringLiteral("禁用"));
    radioOff->setEnabled(false);
    grid->addWidget(pinyin, 1, 1);
    grid->addWidget(wubi, 2, 1);
    grid->addWidget(radioOff, 3, 1);

    auto* sizes = new StyledComboBox(&window);
    // The same seventeen sizes as the settings page (16 to 48 in steps of 2); index 4 makes the
    // list show 24.
    for (int size = 16; size <= 48; size += 2) {
        sizes->addItem(QString::number(size));
    }
    sizes->setCurrentIndex(4);
    sizes->setFixedSize(120, 30);
    auto* off = new StyledComboBox(&window);
    off->addItem(QStringLiteral("5"));
    off->setEnabled(false);
    off->setFixedSize(120, 30);
    grid->addWidget(new QLabel(QStringLiteral("字号"), &window), 5, 0);
    grid->addWidget(sizes, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("候选词个数（禁用）"), &window), 6, 0);
    grid->addWidget(off, 6, 1);

    window.resize(420, 320);
    window.move(40, 40);
    window.show();
    if (app.arguments().contains(QStringLiteral("--popup"))) {
        // The popup opens 500 ms after start, once the window is showing. Tying the timer to sizes
        // drops the call if that combo box no longer exists.
        QTimer::singleShot(500, sizes, &QComboBox::showPopup);
    }
    return app.exec();
}
