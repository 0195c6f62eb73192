// SPDX-License-Identifier: GPL-2.0-or-later
#include "page_util.h"

#include "image_widget.h"
#include "ui_page_util.h"

namespace
{
constexpr int kMinCandidates = 1;
constexpr int kMaxCandidates = 10;
constexpr int kMinFontSize = 16;
constexpr int kMaxFontSize = 48;
constexpr int kFontSizeStep = 2;

const char kFontSizeImagePrefix[] = ":fontsize_image/fontsize_image/";
} // namespace

PageUtil::PageUtil(VelkaPinyinConfig& config, QWidget* parent)
    : PageParent(config, parent)
    , ui(new Ui_PageUtil)
    , image_widget(nullptr)
{
    ui->setupUi(this);

    for (int n = kMinCandidates; n <= kMaxCandidates; ++n) {
        ui->combo_cand_cnt->addItem(QString::number(n));
    }
    for (int n = kMinFontSize; n <= kMaxFontSize; n += kFontSizeStep) {
        ui->combo_fontsize->addItem(QString::number(n));
    }

    image_widget = new ImageWidget();
    ui->scroll_area->setWidget(image_widget);

    init(m_config);

    // Connected only after init: showing the record in the two lists must not
    // write the lists' fallback items back into it when the record holds a
    // value the lists do not offer.
    connect(ui->combo_cand_cnt, SIGNAL(currentIndexChanged(QString)), this, SLOT(cur_idx_changed(QString)));
    connect(ui->combo_fontsize, SIGNAL(currentIndexChanged(QString)), this, SLOT(font_size_changed(QString)));
}

PageUtil::~PageUtil()
{
    delete ui;
}

void PageUtil::init(const VelkaPinyinConfig& config)
{
    // The radio buttons and check boxes are connected by name already, so the
    // states set here reach the record through their slots.
    if (config.m_inputMethod == 1) {
        ui->radio_pinyin->setChecked(true);
    } else {
        ui->radio_wubi->setChecked(true);
    }
    ui->combo_cand_cnt->setCurrentText(QString::number(config.m_showCandidateNumber));
    ui->cb_hide_bar->setChecked(config.m_doesHideStatusBar);
    ui->cb_fontsize->setChecked(config.m_isFontSizeEnable);
    ui->combo_fontsize->setCurrentText(QString::number(config.m_fontSize));
    ui->combo_fontsize->setEnabled(config.m_isFontSizeEnable);
    ui->combo_fontsize->repaint();
    set_fontsize_image(config.m_fontSize);
}

bool PageUtil::is_pinyin() const
{
    return ui->radio_pinyin->isChecked();
}

void PageUtil::set_fontsize_image(int n)
{
    image_widget->set_image(QLatin1String(kFontSizeImagePrefix) + QString::number(n) + QLatin1String(".png"), true);
}

void PageUtil::on_radio_pinyin_toggled(bool checked)
{
    if (checked) {
        m_config.m_inputMethod = 1;
    }
}

void PageUtil::on_radio_wubi_toggled(bool checked)
{
    if (checked) {
        m_config.m_inputMethod = 2;
    }
}

void PageUtil::cur_idx_changed(const QString& str_cnt)
{
    m_config.m_showCandidateNumber = str_cnt.toInt();
}

void PageUtil::on_cb_hide_bar_toggled(bool checked)
{
    m_config.m_doesHideStatusBar = checked;
}

void PageUtil::on_cb_fontsize_toggled(bool checked)
{
    m_config.m_isFontSizeEnable = checked;
    ui->combo_fontsize->setEnabled(checked);
}

void PageUtil::font_size_changed(const QString& str_cnt)
{
    m_config.m_fontSize = str_cnt.toInt();
    set_fontsize_image(m_config.m_fontSize);
}
