// SPDX-License-Identifier: GPL-2.0-or-later
// Shows one setting page on a white window, with the guide's application font
// and style sheet, so that screenshot.sh can capture it under Xvfb.
// Usage: page_preview util|pinyin|key|wubi [set|default] [panel]
//   "set" builds the page on a record with non-default values, so that the
//   checked, disabled and enabled looks all appear; "panel" puts the page on
//   the guide's grey panel colour instead of white, to show the page's own
//   white panels.
#include <QApplication>
#include <QFont>
#include <QTextStream>
#include <QWidget>

#include "page_key.h"
#include "page_pinyin.h"
#include "page_util.h"
#include "page_wubi.h"
#include "util_function.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString which = args.value(1);
    const bool set = args.value(2) == QLatin1String("set");
    const bool panel = args.value(3) == QLatin1String("panel");

    QFont font;
    font.setPointSize(static_cast<int>(UtilFunction::get_font_rate(app) * 12.0));
    font.setWeight(50);
    QApplication::setFont(font);
    app.setStyleSheet("QWidget:focus{outline: none;}QWidget{color:black;}");

    VelkaPinyinConfig config;
    if (set) {
        config.m_inputMethod = 2;
        config.m_showCandidateNumber = 7;
        config.m_doesHideStatusBar = true;
        config.m_isFontSizeEnable = true;
        config.m_fontSize = 30;
        config.m_pinyinInputScheme = 4;
        config.m_doesShowCloudResult = false;
        config.m_fuzzyPinyinEnable = true;
        config.m_fuzzyPinyinOption = 1 | 8 | 64 | 1024;
        config.m_switchChineseEnglishKey = 0;
        config.m_turnPageKey = 12;
        config.m_wubiInputScheme = 2;
        config.m_canPinyinWubiMixedInput = true;
    }

    QWidget window;
    window.setObjectName(QStringLiteral("preview"));
    window.setStyleSheet(panel ? QStringLiteral("QWidget#preview{background:#ECECEC;}")
                               : QStringLiteral("QWidget#preview{background:white;}"));
    window.setFixedSize(520, 400);

    PageParent* page = nullptr;
    if (which == QLatin1String("util")) {
        page = new PageUtil(config, &window);
    } else if (which == QLatin1String("pinyin")) {
        page = new PagePinyin(config, &window);
    } else if (which == QLatin1String("key")) {
        page = new PageKey(config, &window);
    } else if (which == QLatin1String("wubi")) {
        page = new PageWubi(config, &window);
    } else {
        QTextStream(stderr) << "usage: page_preview util|pinyin|key|wubi [set|default] [panel]\n";
        return 2;
    }
    page->move(20, 20);
    window.move(0, 0);
    window.show();
    return app.exec();
}
