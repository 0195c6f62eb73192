// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VKPY_GUIDE_DLG_GUIDE_H
#define VKPY_GUIDE_DLG_GUIDE_H

#include <QString>
#include <memory>
#include <vector>

#include "keyloom/vkpyconfig.h"
#include "movable_dlg.h"

class QLabel;
class QProcess;
class QWidget;
class PageUtil;
class PagePinyin;
class PageWubi;
class PageKey;

namespace keyloom_detail
{
struct SaveResult;
struct WriteResult;
} // namespace keyloom_detail

namespace Ui
{
class DlgGuide;
}
class FocusTracker;

// The setting guide's only window: four steps (general, input, keys, done)
// over one settings record. The pages edit m_config in place; only the
// finishing click on the last step writes it to disk and asks fcitx to reload.
class DlgGuide : public MovableDlg
{
    Q_OBJECT

public:
    explicit DlgGuide(QWidget* parent = nullptr);
    ~DlgGuide() override;

protected:
    bool event(QEvent* event) override;

private slots:
    void on_btn_next_clicked();
    void on_btn_last_clicked();

private:
    void init_top();
    void init_pages();
    void init_bottom();
    void update_page_status();
    // Shows which files a save could not write and why, and which it did.
    void show_save_error(const keyloom_detail::SaveResult& result);
    QString save_failure_text(const keyloom_detail::WriteResult& file) const;
    // After a save: closes when fcitx answers, else stays to say that the
    // settings apply when fcitx starts.
    void finish_after_save();
    void fcitx_answered(bool running);
    void stop_fcitx_probe();
    // Tells assistive technology which step is current.
    void describe_step();
    // "第 2 步，共 4 步：输入" for step index 1.
    QString step_name(int step) const;
    // The page (or picture) of the current step.
    QWidget* shown_page() const;
    // Moves the keyboard focus to `widget` when a screen reader runs.
    void focus_for_reader(QWidget* widget);

    Ui::DlgGuide* ui;
    std::vector<QLabel*> m_stepLabels;
    std::vector<QWidget*> m_pages;
    int m_curPage;
    PageUtil* m_pageUtil;
    PagePinyin* m_pagePinyin;
    PageWubi* m_pageWubi;
    PageKey* m_pageKey;
    QLabel* m_labelComplete;
    // Shown on the last step in place of the closing picture when the save
    // failed; not one of m_pages, so only a failed save ever shows it.
    QLabel* m_labelSaveError;
    // Shown in the same place after a save when fcitx did not answer; a
    // further click on 完成 then closes the guide.
    QLabel* m_labelFcitxAbsent;
    // fcitx-remote asking fcitx for its state, while it runs.
    QProcess* m_fcitxProbe;
    // Draws the keyboard focus once the user turns to the keyboard.
    std::unique_ptr<FocusTracker> m_focusTracker;
    QString m_styleNormal;
    QString m_styleCurrent;
    VelkaPinyinConfig m_config;

    Q_DISABLE_COPY(DlgGuide)
};

#endif // VKPY_GUIDE_DLG_GUIDE_H
