// SPDX-License-Identifier: GPL-2.0-or-later
#include "dlg_guide.h"

#include <glib.h>

#include <QAccessibleWidget>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include "focus_ring.h"
#include "image_widget.h"
#include "keyloom/internal.h"
#include "page_key.h"
#include "page_pinyin.h"
#include "page_util.h"
#include "page_wubi.h"
#include "ui_dlg_guide.h"
#include "util_function.h"
#include "window_icon.h"

namespace
{

const int kLastStep = 3;
const QPoint kPagePos(21, 137);

// Same look as the pages' white panels, so the message sits where a page
// would and reads as part of the guide.
const char* const kSaveErrorStyle = "background: #FFFFFF;\nborder-radius: 6px;\npadding: 24px;";

// Without arguments fcitx-remote (keyloom_detail::kFcitxRemote) asks fcitx
// for its state over the session bus: status 0 when fcitx answered, 1 when
// nobody did (after about a second when something holds fcitx's name but does
// not answer). It is the program that carries the reload request, so its
// answer says whether that request reached a running fcitx.
// Longer than fcitx-remote waits for fcitx. Still no word means the bus
// itself is stuck; the guide then finishes as usual rather than keep the user
// waiting.
const int kFcitxAnswerMs = 2000;

// A hidden panel for a message of the last step, where the pages stand.
QLabel* MessagePanel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* panel = new QLabel(parent);
    panel->setObjectName(name);
    panel->setStyleSheet(kSaveErrorStyle);
    panel->setTextFormat(Qt::RichText);
    panel->setAlignment(Qt::AlignCenter);
    panel->setWordWrap(true);
    panel->setGeometry(geometry);
    panel->hide();
    return panel;
}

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

// A page is a grouping named by its step, so that a screen reader that
// follows the focus onto it says which step the user reached.
QAccessibleInterface* createPageAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("PageParent") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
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
    , m_labelFcitxAbsent(nullptr)
    , m_fcitxProbe(nullptr)
    , m_styleNormal("color:black;")
    , m_styleCurrent("color:#0076FF;")
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(createPageAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);

    // A missing file or key leaves the record's default in place.
    LoadVelkaPYConfig(m_config);

    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowIcon(GuideWindowIcon());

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
    stop_fcitx_probe();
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
    // The picture shows only on the last step: the step bar, which names
    // the current step, labels it, so a reader says the step with it.
    ui->label->setBuddy(m_labelComplete);

    m_pageUtil->setAccessibleName(step_name(0));
    m_pagePinyin->setAccessibleName(step_name(1));
    m_pageWubi->setAccessibleName(step_name(1));
    m_pageKey->setAccessibleName(step_name(2));

    for (QWidget* page : m_pages) {
        page->move(kPagePos);
        page->hide();
    }

    m_labelComplete->move(kPagePos.x() + (m_pageUtil->width() - m_labelComplete->width()) / 2,
        kPagePos.y() + (m_pageUtil->height() - m_labelComplete->height()) / 2);

    m_labelSaveError = MessagePanel(this, "label_save_error", QRect(kPagePos, m_pageUtil->size()));
    m_labelFcitxAbsent = MessagePanel(this, "label_fcitx_absent", QRect(kPagePos, m_pageUtil->size()));
    m_labelFcitxAbsent->setText(
        tr("<p style=\"color:#0076FF; font-size:16pt;\">设置已保存</p>"
           "<p>没有找到正在运行的输入法（fcitx）。</p>"
           "<p>新的设置将在输入法下次启动时生效。</p>"
           "<p>点击“完成”关闭向导。</p>"));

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
    m_labelFcitxAbsent->hide();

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
    focus_for_reader(shown_page());
}

QWidget* DlgGuide::shown_page() const
{
    for (QWidget* page : m_pages) {
        if (page->isVisibleTo(this))
            return page;
    }
    return nullptr;
}

void DlgGuide::focus_for_reader(QWidget* widget)
{
    // Labels changing beside a focused button are not spoken: a screen
    // reader speaks where the focus goes. With one running, the focus goes to
    // what changed, the new page (named by its step; Tab goes on to its first
    // control, Shift+Tab back to the buttons) or the save error. Without one
    // it stays on the button, so that Enter can go on through the steps.
    if (widget && QAccessible::isActive())
        widget->setFocus(Qt::OtherFocusReason);
}

QString DlgGuide::step_name(int step) const
{
    const int count = static_cast<int>(m_stepLabels.size());
    if (step < 0 || step >= count)
        return QString();
    return tr("第 %1 步，共 %2 步：%3").arg(step + 1).arg(count).arg(m_stepLabels[step]->text());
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
        ui->label->setAccessibleName(step_name(m_curPage));
}

void DlgGuide::on_btn_next_clicked()
{
    // The settings are saved and the answer is a moment away.
    if (m_fcitxProbe)
        return;
    const int step = m_curPage;
    if (step == kLastStep && !m_labelFcitxAbsent->isHidden()) {
        // Saved already; the user has read that fcitx is not running.
        close();
        return;
    }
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
        finish_after_save();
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
    if (m_fcitxProbe)
        return;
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
    focus_for_reader(m_labelSaveError);
}

void DlgGuide::finish_after_save()
{
    // Asked without blocking: the guide keeps painting, and a stand-in for
    // fcitx in this very process can still answer.
    m_fcitxProbe = new QProcess(this);
    m_fcitxProbe->setProgram(QString::fromLatin1(keyloom_detail::kFcitxRemote));
    m_fcitxProbe->setStandardOutputFile(QProcess::nullDevice());
    m_fcitxProbe->setStandardErrorFile(QProcess::nullDevice());
    connect(m_fcitxProbe, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
        [this](int code, QProcess::ExitStatus status) { fcitx_answered(status == QProcess::NormalExit && code == 0); });
    // Without fcitx-remote there is no fcitx either.
    connect(m_fcitxProbe, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fcitx_answered(false);
    });
    QTimer::singleShot(kFcitxAnswerMs, m_fcitxProbe, [this, probe = m_fcitxProbe] {
        if (m_fcitxProbe == probe)
            fcitx_answered(true);
    });
    m_fcitxProbe->start();
}

void DlgGuide::fcitx_answered(bool running)
{
    stop_fcitx_probe();
    if (running) {
        close();
        return;
    }
    m_labelComplete->hide();
    m_labelFcitxAbsent->show();
    focus_for_reader(m_labelFcitxAbsent);
}

void DlgGuide::stop_fcitx_probe()
{
    if (!m_fcitxProbe)
        return;
    QProcess* probe = m_fcitxProbe;
    m_fcitxProbe = nullptr;
    // Its answer, if one still comes, is no longer wanted.
    probe->disconnect(this);
    if (probe->state() != QProcess::NotRunning) {
        probe->kill();
        probe->waitForFinished(1000);
    }
    probe->deleteLater();
}
