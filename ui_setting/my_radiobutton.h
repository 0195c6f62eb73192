// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MY_RADIOBUTTON_H
#define MY_RADIOBUTTON_H

#include <QList>
#include <QRadioButton>

// A radio button whose indicator is drawn from the embedded icon images.
//
// Within its exclusive group (a QButtonGroup, or else its auto-exclusive
// siblings) only the checked button is a Tab stop, so Tab enters the group at
// the user's choice and the arrow keys move within it. The toolkit alone
// would make the first button of the group the stop until one gets the focus.
class MyRadioButton : public QRadioButton
{
    Q_OBJECT

public:
    explicit MyRadioButton(QWidget* parent = nullptr);
    ~MyRadioButton() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The buttons that exclude each other with this one, this one included;
    // empty when none do.
    QList<QAbstractButton*> exclusive_peers() const;
    void update_tab_stop();

    Q_DISABLE_COPY(MyRadioButton)
};

#endif // MY_RADIOBUTTON_H
