// SPDX-License-Identifier: GPL-2.0-or-later
#include "dlg_guide.h"

#include <glib.h>

#include <QFile>
#include <QIcon>
#include <QLabel>

#include "focus_ring.h"
#include "image_widget.h"
#include "keyloom/internal.h"
#include "page_key.h"
#include "page_pinyin.h"
#include "page_util.h"
#include "page_wubi.h"
#include "ui_dlg_guide.h"
#include "util_function.h"

namespace
{

const int kLastStep = 3;
const QPoint kPagePos(21, 137);

// Same look as the pages' white panels, so the message sits where a page
// would and reads as part of the guide.
const char* const kSaveErrorStyle = "background: #FFFFFF;\nborder-radius: 6px;\npadding: 24px;";

bool Written(const keyloom_detail::WriteResult& file)
{
    return file.status == keyloom_detail::WriteStatus::Written;
}

QString DisplayPath(const keyloom_detail::WriteResult& file)
{
    return QFile::decodeName(file.path.c_str()).toHtmlEscaped();
}

QString SystemText(int error)
{
    return QString::fromUtf8(g_strerror(error)).toHtmlEscaped();
}

} // namespace

DlgGuide::DlgGuide(QWidget* parent)
    : MovableDlg(parent)
    , ui(new Ui::DlgGuide)
    , m_curPage(0)
    , m_pageUtil(nullptr)
    , m_pagePinyin(nullptr)
    , m_pageWubi(nullptr)
    , m_pageKey(nullptr)
    , m_labelComplete(nullptr)
    , m_labelSaveError(nullptr)
    , m_styleNormal("color:black;")
    , m_styleCurrent("color:#0076FF;")
{
    // A missing file or key leaves the record's default in place.
    LoadVelkaPYConfig(m_config);

    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowIcon(QIcon(":/icons/icons/logo.png"));

    ui->setupUi(this);
    init_top();
    init_pages();
    init_bottom();

    // Last: shifts every child made so far, the pages included, by 3, 3.
    add_bg();

    // Its ring places itself around the focused control, so the shift does
    // not concern it.
    m_focusTracker.reset(new FocusTracker(this));
}

DlgGuide::~DlgGuide()
{
    // Stops watching before the children go.
    m_focusTracker.reset();
    delete ui;
}

bool DlgGuide::event(QEvent* event)
{
    // At a fractional scale the toolkit clears a changed area of the
    // translucent window in whole device pixels, but the widgets repaint it
    // only to their scaled, rounded edges: a row or column of the cleared
    // area can stay transparent, a dark seam without a compositor and a see-
    // through one with it. Repainting the whole window, small as it is,
    // leaves no such seam.
    if (event->type() == QEvent::UpdateRequest && !qFuzzyCompare(devicePixelRatioF(), qRound(devicePixelRatioF())))
        update();
    return MovableDlg::event(event);
}

void DlgGuide::init_top()
{
    ui->logo->set_image(":icons/icons/icon_guide_logo.png", false);
    ui->image_next_0->set_image(":icons/icons/icon_next.png", false);
    ui->image_next_1->set_image(":icons/icons/icon_next.png", false);
    ui->image_next_2->set_image(":icons/icons/icon_next.png", false);

    ui->label_util->setStyleSheet(m_styleCurrent);

    m_stepLabels = {ui->label_util, ui->label_input, ui->label_key, ui->label_complete};
    describe_step();
}

void DlgGuide::init_pages()
{
    m_pageUtil = new PageUtil(m_config, this);
    m_pages.push_back(m_pageUtil);
    m_pagePinyin = new PagePinyin(m_config, this);
    m_pages.push_back(m_pagePinyin);
    m_pageWubi = new PageWubi(m_config, this);
    m_pages.push_back(m_pageWubi);
    m_pageKey = new PageKey(m_config, this);
    m_pages.push_back(m_pageKey);

    m_labelComplete = new QLabel(this);
    UtilFunction::set_label_image(m_labelComplete, ":images/guide_complete.png");
    // The picture's words, for those who cannot see it.
    m_labelComplete->setAccessibleName(tr("设置完成"));
    m_labelComplete->setAccessibleDescription(tr("点击“完成”保存设置并关闭向导"));
    m_pages.push_back(m_labelComplete);

    for (QWidget* page : m_pages) {
        page->move(kPagePos);
        page->hide();
    }

    m_labelComplete->move(kPagePos.x() + (m_pageUtil->width() - m_labelComplete->width()) / 2,
        kPagePos.y() + (m_pageUtil->height() - m_labelComplete->height()) / 2);

    m_labelSaveError = new QLabel(this);
    m_labelSaveError->setObjectName("label_save_error");
    m_labelSaveError->setStyleSheet(kSaveErrorStyle);
    m_labelSaveError->setTextFormat(Qt::RichText);
    m_labelSaveError->setAlignment(Qt::AlignCenter);
    m_labelSaveError->setWordWrap(true);
    m_labelSaveError->setGeometry(QRect(kPagePos, m_pageUtil->size()));
    m_labelSaveError->hide();

    m_pageUtil->show();
}

void DlgGuide::init_bottom()
{
    // The form's buttons come first in the window's focus chain and the
    // pages, made after the form, follow them. So the focus starts on
    // 下一步 (上一步 is hidden), Tab goes on to the top of the shown page,
    // down its controls, and back to 上一步 and 下一步.
    ui->btn_last->hide();
}

void DlgGuide::update_page_status()
{
    for (std::size_t i = 0; i < m_stepLabels.size(); ++i)
        m_stepLabels[i]->setStyleSheet(static_cast<int>(i) == m_curPage ? m_styleCurrent : m_styleNormal);
    describe_step();

    for (QWidget* page : m_pages)
        page->hide();
    m_labelSaveError->hide();

    switch (m_curPage) {
    case 0:
        m_pageUtil->show();
        break;
    case 1:
        // Asked anew each time: going back and switching the input method
        // changes which page this step shows.
        if (m_pageUtil->is_pinyin())
            m_pagePinyin->show();
        else
            m_pageWubi->show();
        break;
    case 2:
        m_pageKey->show();
        break;
    case kLastStep:
        m_labelComplete->show();
        break;
    default:
        break;
    }
}

void DlgGuide::describe_step()
{
    // The colour of the step labels shows which step is current; screen
    // readers get it in words, on the bar behind the labels and on the
    // current label.
    const int count = static_cast<int>(m_stepLabels.size());
    for (int i = 0; i < count; ++i)
        m_stepLabels[i]->setAccessibleDescription(i == m_curPage ? tr("当前步骤") : QString());
    if (m_curPage >= 0 && m_curPage < count)
        ui->label->setAccessibleName(
            tr("第 %1 步，共 %2 步：%3").arg(m_curPage + 1).arg(count).arg(m_stepLabels[m_curPage]->text()));
}

void DlgGuide::on_btn_next_clicked()
{
    const int step = m_curPage;
    if (step == kLastStep) {
        // Closing as if all went well after a failed save would leave the user
        // believing the settings are stored, and fcitx would reload the old
        // ones. Stay on this step so the user can fix the cause and retry.
        keyloom_detail::SaveResult result;
        if (!keyloom_detail::SaveRecord(m_config, result)) {
            // What one file got saved should take effect all the same.
            if (Written(result.settings) || Written(result.framework))
                ActiveVelkaPYConfig();
            show_save_error(result);
            return;
        }
        ActiveVelkaPYConfig();
        close();
        return;
    }
    if (step == 0)
        ui->btn_last->show();

    m_curPage = step + 1;
    if (m_curPage == kLastStep)
        ui->btn_next->setText(tr("完成"));

    update_page_status();
}

void DlgGuide::on_btn_last_clicked()
{
    const int step = m_curPage;
    if (step == 1)
        ui->btn_last->hide();
    if (step == kLastStep)
        ui->btn_next->setText(tr("下一步"));

    m_curPage = step - 1 < 0 ? 0 : step - 1;
    update_page_status();
}

// Why one file was not saved, and what the user can do about it.
QString DlgGuide::save_failure_text(const keyloom_detail::WriteResult& file) const
{
    using keyloom_detail::WriteStatus;
    switch (file.status) {
    case WriteStatus::Malformed:
        return tr("此文件无法解析，向导没有改动它。请修正此文件或将它移走。");
    case WriteStatus::NotRegular:
        return tr("这里不是普通文件（而是目录、管道、设备或套接字），向导没有改动它。请将它移走。");
    case WriteStatus::Unreadable:
        return tr("无法读取此文件（%1），向导没有改动它。请检查此文件和它所在的文件夹。").arg(SystemText(file.error));
    case WriteStatus::Failed:
        return tr("写入失败：%1。请确认此文件所在的文件夹可以写入、磁盘还有空间。").arg(SystemText(file.error));
    case WriteStatus::Locked:
        return tr("另一个程序正在写入这些设置，向导没有改动此文件。请稍等片刻，再点击“完成”重试。");
    case WriteStatus::OtherOwner:
        return tr("此文件属于另一个用户，向导没有改动它。请由它的所有者处理，或将它移走。");
    case WriteStatus::HardLinked:
        return tr("此文件还有其他名字（硬链接），替换它会让其他名字留下旧设置，向导没有改动它。请改用符号链接。");
    case WriteStatus::AttributesNotKept:
        return tr(
            "无法让新文件保留此文件的属组、访问控制列表或扩展属性（%1），向导没有改动它。请检查此文件的属组和权限。")
            .arg(SystemText(file.error));
    case WriteStatus::Written:
        break;
    }
    return QString();
}

void DlgGuide::show_save_error(const keyloom_detail::SaveResult& result)
{
    QString failed;
    QString saved;
    for (const keyloom_detail::WriteResult* file : {&result.settings, &result.framework}) {
        if (Written(*file))
            saved += QStringLiteral("<p>%1</p>").arg(DisplayPath(*file));
        else
            failed += QStringLiteral("<p>%1<br>%2</p>").arg(DisplayPath(*file), save_failure_text(*file));
    }
    QString text;
    if (saved.isEmpty()) {
        text =
            tr("<p style=\"color:#E64340; font-size:16pt;\">设置未能保存</p>"
               "<p>以下文件未能保存：</p>%1"
               "<p>处理后再点击“完成”重试。</p>"
               "<p>按 Esc 键关闭向导则不保存设置。</p>")
                .arg(failed);
    } else {
        text =
            tr("<p style=\"color:#E64340; font-size:16pt;\">设置未能全部保存</p>"
               "<p>以下文件未能保存：</p>%1"
               "<p>以下文件已保存：</p>%2"
               "<p>处理后再点击“完成”重试。</p>"
               "<p>按 Esc 键关闭向导，则只保留已保存的文件中的设置。</p>")
                .arg(failed, saved);
    }
    m_labelSaveError->setText(text);
    m_labelComplete->hide();
    m_labelSaveError->show();
}
