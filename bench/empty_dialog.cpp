// SPDX-License-Identifier: GPL-2.0-or-later
//
// The floor of the start-up benchmark: the least a Qt 5 Widgets program can do
// to put a dialog on the screen. Whatever the guide costs beyond this is ours.

#include <QApplication>
#include <QDialog>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.show();
    return app.exec();
}
