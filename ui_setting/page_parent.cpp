// SPDX-License-Identifier: GPL-2.0-or-later
#include "page_parent.h"

// Keeps only a reference, so the record must outlive the page.
PageParent::PageParent(VelkaPinyinConfig& config, QWidget* parent)
    : QWidget(parent)
    , m_config(config)
{
}

PageParent::~PageParent() = default;

void PageParent::init(const VelkaPinyinConfig& /*config*/) { }
