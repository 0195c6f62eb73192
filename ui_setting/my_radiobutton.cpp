// SPDX-License-Identifier: GPL-2.0-or-later
#include "my_radiobutton.h"

#include <QButtonGroup>

namespace
{
// No rule for the disabled state: a disabled radio button keeps the image of
// its checked or unchecked state.
const char* const kRadioButtonStyle =
    "QRadioButton{spacing:5px;}"
    "QRadioButton:indicator{width:18px; height:18px;}"
    "QRadioButton:indicator:unchecked{image:url(:/icons/icons/radio.png);}"
    "QRadioButton::indicator:checked{ image:url(:/icons/icons/radio_checked.png);}";
} // namespace

MyRadioButton::MyRadioButton(QWidget* parent)
    : QRadioButton(parent)
{
    setStyleSheet(QString::fromLatin1(kRadioButtonStyle));
    // Whoever checks a button, a click, an arrow key or a page showing its
    // record, moves the group's Tab stop to it.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked)
            update_tab_stop();
    });
}

MyRadioButton::~MyRadioButton() = default;

void MyRadioButton::showEvent(QShowEvent* event)
{
    // A form checks a button before it has made the others of the group,
    // which then come with a Tab stop of their own; by the first showing
    // they all exist.
    update_tab_stop();
    QRadioButton::showEvent(event);
}

QList<QAbstractButton*> MyRadioButton::exclusive_peers() const
{
    if (QButtonGroup* buttons = group())
        return buttons->exclusive() ? buttons->buttons() : QList<QAbstractButton*>();
    if (!autoExclusive() || !parentWidget())
        return {};
    QList<QAbstractButton*> peers;
    const QList<QAbstractButton*> siblings =
        parentWidget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (QAbstractButton* sibling : siblings) {
        if (sibling->isCheckable() && sibling->autoExclusive() && !sibling->group())
            peers << sibling;
    }
    return peers;
}

void MyRadioButton::update_tab_stop()
{
    const QList<QAbstractButton*> peers = exclusive_peers();
    QAbstractButton* stop = nullptr;
    for (QAbstractButton* peer : peers) {
        if (peer->isChecked())
            stop = peer;
    }
    // With none checked the toolkit's rule stays: the first button the
    // focus reaches becomes the stop.
    if (!stop)
        return;
    for (QAbstractButton* peer : peers) {
        const int policy = peer->focusPolicy();
        peer->setFocusPolicy(Qt::FocusPolicy(peer == stop ? policy | Qt::TabFocus : policy & ~Qt::TabFocus));
    }
}
