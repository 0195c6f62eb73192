// SPDX-License-Identifier: GPL-2.0-or-later
#include "page_key.h"

#include "ui_page_key.h"

namespace
{
constexpr int kNoSwitchKey = 0;
constexpr int kShiftKey = 1;
constexpr int kCtrlKey = 2;

// Page-turn pairs as bits of m_turnPageKey.
constexpr int kCommaPeriod = 1;
constexpr int kMinusEquals = 2;
constexpr int kBrackets = 4;
constexpr int kPageUpDown = 8;
constexpr int kPairBits[] = {kCommaPeriod, kMinusEquals, kBrackets, kPageUpDown};

// The bit of each item, in the order in which the form lists the pairs.
constexpr int kMethodOneBits[] = {kCommaPeriod, kMinusEquals, kPageUpDown, kBrackets};
constexpr int kMethodTwoBits[] = {kMinusEquals, kCommaPeriod, kPageUpDown, kBrackets};
constexpr int kPairCount = int(sizeof(kPairBits) / sizeof(kPairBits[0]));
} // namespace

PageKey::PageKey(VelkaPinyinConfig& config, QWidget* parent)
    : PageParent(config, parent)
    , ui(new Ui_PageKey)
    , m_turnPageKey1(0)
    , m_turnPageKey2(0)
{
    ui->setupUi(this);

    ui->group_switch_key->setId(ui->rb_shift, kShiftKey);
    ui->group_switch_key->setId(ui->rb_ctrl, kCtrlKey);
    ui->group_switch_key->setId(ui->rb_no_shortcut, kNoSwitchKey);

    for (int i = 0; i < kPairCount; ++i) {
        ui->cb_1->setItemData(i, kMethodOneBits[i], Qt::UserRole);
    }
    for (int i = 0; i < kPairCount; ++i) {
        ui->cb_2->setItemData(i, kMethodTwoBits[i], Qt::UserRole);
    }

    init(m_config);

    // Only clicks write the switch key; checking a button in init is no click.
    connect(ui->group_switch_key, SIGNAL(buttonClicked(int)), this, SLOT(switch_key(int)));
}

PageKey::~PageKey()
{
    delete ui;
}

void PageKey::init(const VelkaPinyinConfig& config)
{
    int key = config.m_switchChineseEnglishKey;
    QAbstractButton* button = ui->group_switch_key->button(key);
    if (!button) {
        // A value from a hand-edited file that names no button falls back to
        // Shift, the default, in the widgets and in the record alike.
        key = kShiftKey;
        button = ui->rb_shift;
    }
    button->setChecked(true);
    m_config.m_switchChineseEnglishKey = key;

    init_turn_page_combo(config.m_turnPageKey);
    // Read after the walk: when config is the page's own record, this keeps
    // what the list slots wrote during it.
    m_config.m_turnPageKey = config.m_turnPageKey;
}

void PageKey::init_turn_page_combo(int value)
{
    m_turnPageKey1 = 0;
    m_turnPageKey2 = 0;
    for (int bit : kPairBits) {
        if (!(value & bit)) {
            continue;
        }
        if (m_turnPageKey1 == 0) {
            m_turnPageKey1 = bit;
        } else {
            m_turnPageKey2 = bit;
        }
    }
    if (m_turnPageKey2 == 0) {
        m_turnPageKey2 = m_turnPageKey1;
    }

    // Making an item current that is not current already runs its list's
    // slot, which rewrites the record with the OR of the two shown bits.
    for (int i = 0; i < kPairCount; ++i) {
        if (ui->cb_1->itemData(i, Qt::UserRole).toInt() == m_turnPageKey1) {
            ui->cb_1->setCurrentIndex(i);
        }
        if (ui->cb_2->itemData(i, Qt::UserRole).toInt() == m_turnPageKey2) {
            ui->cb_2->setCurrentIndex(i);
        }
    }
}

void PageKey::switch_key(int id)
{
    m_config.m_switchChineseEnglishKey = id;
}

void PageKey::on_cb_1_currentIndexChanged(int index)
{
    m_turnPageKey1 = ui->cb_1->itemData(index, Qt::UserRole).toInt();
    m_config.m_turnPageKey = m_turnPageKey1 | m_turnPageKey2;
}

void PageKey::on_cb_2_currentIndexChanged(int index)
{
    m_turnPageKey2 = ui->cb_2->itemData(index, Qt::UserRole).toInt();
    m_config.m_turnPageKey = m_turnPageKey1 | m_turnPageKey2;
}
