// SPDX-License-Identifier: GPL-2.0-or-later
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QString>

#include <cstdio>
#include <string>

#include "dlg_guide.h"
#include "util_function.h"

int main(int argc, char* argv[])
{
    // Before any Qt object: a second guide of this user leaves at once,
    // without a window, after asking the running one to come to the front.
    // The lock lives in a directory of the user's own, so guides of other
    // users, and whatever they leave in /tmp, never stand in the way.
    std::string why;
    const std::string dir = UtilFunction::private_runtime_dir(&why);
    if (dir.empty()) {
        printf("Can not lock %s: no private directory (%s).\n", UtilFunction::kLockFileName, why.c_str());
        fflush(stdout);
        return -1;
    }
    const std::string lockPath = dir + '/' + UtilFunction::kLockFileName;
    const std::string raisePath = dir + '/' + UtilFunction::kRaiseSocketName;
    if (UtilFunction::is_process_running(lockPath.c_str()) != 0) {
        UtilFunction::ask_to_raise(raisePath.c_str());
        return -1;
    }

    // The guide paints with the raster engine only. Unless the user chose a GL
    // integration, Qt's xcb platform would still load one (libGL, Mesa and its
    // LLVM-based software renderer) when the window is created, which costs
    // tens of milliseconds and megabytes before the window maps, for nothing
    // on screen. Other platforms ignore the variable.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    // Scale by what the desktop asks for (125 %, 150 %, 175 %) instead of the
    // nearest whole factor: rounded, 150 % became 200 % and the window no
    // longer fitted a 1080-line screen. Images have "@2x" variants for every
    // ratio above 1, and ImageWidget scales them to the exact device size.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);

    // 12 points at 96 DPI whatever the screen's logical DPI; truncated, so a
    // rate of 0.8 gives 9, not 10.
    QFont font;
    font.setPointSize(static_cast<int>(UtilFunction::get_font_rate(app) * 12.0));

    // The font file lives in the development tree only; without it the
    // toolkit's default family is kept. Setting the empty family instead
    // would not give that default: fontconfig then matches a serif face, and
    // Latin text would be drawn in serif beside sans-serif Chinese.
    const QString marker = QStringLiteral("velka/velkainput/orvelix/ui_setting");
    const QString appDir = QCoreApplication::applicationDirPath();
    const int markerAt = appDir.indexOf(marker, 0, Qt::CaseSensitive);
    const QString prefix = markerAt < 0 ? appDir : appDir.left(markerAt);
    const QString fontPath = prefix + marker + QStringLiteral("/UISetting/PingFang_Regular.otf");
    const QString family = UtilFunction::loadFontFamilyFromFiles(fontPath);
    if (!family.isEmpty())
        font.setFamily(family);
    font.setWeight(50);
    QApplication::setFont(font);

    app.setStyleSheet("QWidget:focus{outline: none;}QWidget{color:black;}");
    // Wayland compositors look the icon up through the desktop entry of this
    // name; X11 window managers take it from the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("vkpy_guide"));

    DlgGuide dlg;
    // The dialog's icon, shared rather than decoded a second time.
    QApplication::setWindowIcon(dlg.windowIcon());
    dlg.show();
    UtilFunction::raise_on_request(&dlg, QFile::decodeName(raisePath.c_str()));
    return app.exec();
}
