// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef PAGE_KEY_H
#define PAGE_KEY_H

#include "page_parent.h"

class Ui_PageKey;

// Keys step of the guide: the key that switches Chinese / English and two
// page-turn key pairs. Every change goes into the dialog's record at once.
class PageKey : public PageParent
{
    Q_OBJECT

public:
    explicit PageKey(VelkaPinyinConfig& config, QWidget* parent = nullptr);
    ~PageKey() override;

    void init(const VelkaPinyinConfig& config) override;

    // Shows the lowest set pair bit of value in method one and the highest in
    // method two (the same pair when only one is set). Bits above 8 are not
    // looked at.
    void init_turn_page_combo(int value);

public slots:
    void switch_key(int id);

private slots:
    void on_cb_1_currentIndexChanged(int index);
    void on_cb_2_currentIndexChanged(int index);

private:
    Ui_PageKey* ui;
    int m_turnPageKey1; // pair bit shown in cb_1, 0 while none is known
    int m_turnPageKey2; // pair bit shown in cb_2, 0 while none is known

    Q_DISABLE_COPY(PageKey)
};

#endif // PAGE_KEY_H
