// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef PAGE_PARENT_H
#define PAGE_PARENT_H

#include <QWidget>

#include "keyloom/vkpyconfig.h"

// Base of the guide's setting pages. A page edits the record that the guide
// dialog owns, in place: the dialog outlives every page, so the reference
// stays valid for the page's whole life.
class PageParent : public QWidget
{
    Q_OBJECT

public:
    explicit PageParent(VelkaPinyinConfig& config, QWidget* parent = nullptr);
    ~PageParent() override;

    // Shows the record in the page's widgets. Each page calls it once from its
    // own constructor, after its form is built; the base shows nothing.
    virtual void init(const VelkaPinyinConfig& config);

protected:
    VelkaPinyinConfig& m_config;

private:
    Q_DISABLE_COPY(PageParent)
};

#endif // PAGE_PARENT_H
