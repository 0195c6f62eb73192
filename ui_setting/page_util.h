// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef PAGE_UTIL_H
#define PAGE_UTIL_H

#include "page_parent.h"

class ImageWidget;
class Ui_PageUtil;

// First step of the guide: initial input method, status bar, candidate count
// and font size with a preview of the chosen size. Every change goes into the
// dialog's record at once.
class PageUtil : public PageParent
{
    Q_OBJECT

public:
    explicit PageUtil(VelkaPinyinConfig& config, QWidget* parent = nullptr);
    ~PageUtil() override;

    void init(const VelkaPinyinConfig& config) override;

    // Which input method the page shows checked right now; the guide asks this
    // to choose between the pinyin and the wubi step.
    bool is_pinyin() const;

    // Shows the preview image of font size n; a size without an image leaves
    // the preview empty.
    void set_fontsize_image(int n);

private slots:
    void on_radio_pinyin_toggled(bool checked);
    void on_radio_wubi_toggled(bool checked);
    void cur_idx_changed(const QString& str_cnt);
    void on_cb_hide_bar_toggled(bool checked);
    void on_cb_fontsize_toggled(bool checked);
    void font_size_changed(const QString& str_cnt);

private:
    Ui_PageUtil* ui;
    ImageWidget* image_widget; // owned by scroll_area once set as its widget

    Q_DISABLE_COPY(PageUtil)
};

#endif // PAGE_UTIL_H
