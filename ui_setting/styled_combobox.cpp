// SPDX-License-Identifier: GPL-2.0-or-later
#include "styled_combobox.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

#include "combo_style.h"

namespace
{
// "combobox-popup:1" makes the popup a menu-like list whose rows are drawn as
// CE_MenuItem, which is what ComboStyle paints.
const char* const kComboBoxStyle =
    "QComboBox{border:none;background:#F5F5F5;color:black;border-radius:3px;combobox-popup:1;}"
    "QComboBox::drop-down{border:none; width:30px;}"
    "QComboBox::down-arrow{image:url(:/icons/icons/pull_down.png);width:16px; height:16px;}"
    "QComboBox::down-arrow:disabled{image:url(:/icons/icons/pull_down_disabled.png);}"
    "QComboBox::disabled{color:gray;}"
    "QComboBox::down-arrow:pressed {image:url(:/icons/icons/pull_down.png);}"
    "QAbstractItemView{background-color: white; border:1px solid white; border-radius:3px;}";

// The toolkit's own combo box interface gives, on Linux, the current item as
// the name ("5", "16"), leaving the label to a relation that not every reader
// follows. This one names the list by its label, like every other control of
// the guide: the accessible name, else a QLabel whose buddy it is; the current
// item is the value. Children and actions are those of the toolkit's: the
// popup list, and opening or closing it.
class StyledComboBoxAccessible : public QAccessibleWidget
{
public:
    explicit StyledComboBoxAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return comboBox()->currentText();
        const QString text = QAccessibleWidget::text(t);
        // Unlabelled, the current item is still better than nothing.
        if (t == QAccessible::Name && text.isEmpty())
            return comboBox()->currentText();
        return text;
    }

    int childCount() const override { return 1; }

    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(comboBox()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == comboBox()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString& actionName) override
    {
        if (actionName != showMenuAction() && actionName != pressAction())
            return;
        if (comboBox()->view()->isVisible())
            comboBox()->hidePopup();
        else
            comboBox()->showPopup();
    }

    QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }

private:
    QComboBox* comboBox() const { return static_cast<QComboBox*>(object()); }
};

QAccessibleInterface* createAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("StyledComboBox") && qobject_cast<StyledComboBox*>(object))
        return new StyledComboBoxAccessible(static_cast<StyledComboBox*>(object));
    return nullptr;
}
} // namespace

StyledComboBox::StyledComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // Once per process, before anything asks for this box's interface.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(createAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);

    setStyleSheet(QString::fromLatin1(kComboBoxStyle));
    // setStyle() does not take ownership; the combo box owns its style as a
    // child object, so the style lives exactly as long as the combo box. The
    // style sheet stays in force and falls back to this style for the popup
    // rows, which the sheet does not style.
    auto* style = new ComboStyle;
    style->setParent(this);
    setStyle(style);
}

StyledComboBox::~StyledComboBox() = default;
