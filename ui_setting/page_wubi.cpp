// SPDX-License-Identifier: GPL-2.0-or-later
#include "page_wubi.h"

#include "ui_page_wubi.h"

namespace
{
constexpr int kWubi86 = 1;
constexpr int kWubi98 = 2;
} // namespace

PageWubi::PageWubi(VelkaPinyinConfig& config, QWidget* parent)
    : PageParent(config, parent)
    , ui(new Ui_PageWubi)
{
    ui->setupUi(this);
    init(m_config);
}

PageWubi::~PageWubi()
{
    delete ui;
}

void PageWubi::init(const VelkaPinyinConfig& config)
{
    // The buttons are connected by name already: checking one that was not
    // checked writes the record through its slot, so any value other than 1
    // ends as 98 in the record as well.
    if (config.m_wubiInputScheme == kWubi86) {
        ui->radio_wb86->setChecked(true);
    } else {
        ui->radio_wb98->setChecked(true);
    }
    m_config.m_wubiInputScheme = config.m_wubiInputScheme;

    ui->cb_mix->setChecked(config.m_canPinyinWubiMixedInput);
    m_config.m_canPinyinWubiMixedInput = config.m_canPinyinWubiMixedInput;
}

void PageWubi::on_radio_wb86_toggled(bool checked)
{
    if (checked) {
        m_config.m_wubiInputScheme = kWubi86;
    }
}

void PageWubi::on_radio_wb98_toggled(bool checked)
{
    if (checked) {
        m_config.m_wubiInputScheme = kWubi98;
    }
}

void PageWubi::on_cb_mix_toggled(bool checked)
{
    m_config.m_canPinyinWubiMixedInput = checked;
}
