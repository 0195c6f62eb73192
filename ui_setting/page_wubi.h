// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef PAGE_WUBI_H
#define PAGE_WUBI_H

#include "page_parent.h"

class Ui_PageWubi;

// Input step for wubi: the 86 or the 98 edition, and mixed pinyin input.
// Every change goes into the dialog's record at once.
class PageWubi : public PageParent
{
    Q_OBJECT

public:
    explicit PageWubi(VelkaPinyinConfig& config, QWidget* parent = nullptr);
    ~PageWubi() override;

    void init(const VelkaPinyinConfig& config) override;

private slots:
    void on_radio_wb86_toggled(bool checked);
    void on_radio_wb98_toggled(bool checked);
    void on_cb_mix_toggled(bool checked);

private:
    Ui_PageWubi* ui;

    Q_DISABLE_COPY(PageWubi)
};

#endif // PAGE_WUBI_H
