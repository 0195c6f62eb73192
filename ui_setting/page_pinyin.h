// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef PAGE_PINYIN_H
#define PAGE_PINYIN_H

#include "page_parent.h"

class Ui_PagePinyin;

// Input step for pinyin: full pinyin or a shuangpin scheme, cloud results,
// and fuzzy pinyin with one check box per fuzzy sound pair. Every change goes
// into the dialog's record at once.
class PagePinyin : public PageParent
{
    Q_OBJECT

public:
    explicit PagePinyin(VelkaPinyinConfig& config, QWidget* parent = nullptr);
    ~PagePinyin() override;

    void init(const VelkaPinyinConfig& config) override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_radio_sp_toggled(bool checked);
    void on_radio_qp_toggled(bool checked);
    void on_cb_show_cloud_stateChanged(int checked);
    void on_btn_resume_clicked();
    void on_cb_mohu_stateChanged(int checked);
    void mohu_item_check(int checked);
    void on_combo_sp_currentIndexChanged(int index);

private:
    void fit_fuzzy_pairs();

    Ui_PagePinyin* ui;
    // Holds the fuzzy-pair boxes; each box's object name is the number of its
    // bit in m_fuzzyPinyinOption, and that name is the only link between them.
    QWidget* mohu_widget;
    // The pairs' size is fitted when the page is first shown: the guide
    // starts on another step, and a size costs font matching and shaping.
    bool m_pairsFitted;

    Q_DISABLE_COPY(PagePinyin)
};

#endif // PAGE_PINYIN_H
