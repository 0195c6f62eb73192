// SPDX-License-Identifier: GPL-2.0-or-later
//
// The floor of the start-up benchmark: the least a Qt 5 Widgets program can do
// to put a dialog on the screen. Whatever the guide costs beyond this is ours.
//
// With --text the dialog shows one line of Chinese text, the least any
// Chinese dialog pays on top: fontconfig's start and a CJK font.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    if (app.arguments().contains(QStringLiteral("--text"))) {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QString::fromUtf8("常用 输入 按键 完成"), &dialog));
    }
    dialog.show();
    return app.exec();
}
