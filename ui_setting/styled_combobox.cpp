// SPDX-License-Identifier: GPL-2.0-or-later
#include "styled_combobox.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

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
// the guide: the accessible name, else a QLabel whose buddy it is. The
// current item is the value, and also the box's text: the toolkit's bridge
// offers no selection of the list, so readers take the value of a closed
// list from its text. Children and actions are those of the toolkit's: the
// popup list, and opening or closing it.
class StyledComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit StyledComboBoxAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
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

    // The text interface: the shown item, read only, without a caret.
    QString text(int startOffset, int endOffset) const override
    {
        const QString value = comboBox()->currentText();
        if (startOffset < 0 || endOffset < startOffset)
            return QString();
        return value.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return comboBox()->currentText().size(); }
    void selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override { }
    void removeSelection(int /*selectionIndex*/) override { }
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override { }
    QRect characterRect(int /*offset*/) const override { return QRect(); }
    int offsetAtPoint(const QPoint& /*point*/) const override { return -1; }
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override { }
    QString attributes(int /*offset*/, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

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
    , m_keyboardInPopup(false)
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

    // Keys reach the list, pointer moves its viewport.
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &StyledComboBox::currentChanged);
}

StyledComboBox::~StyledComboBox() = default;

void StyledComboBox::showPopup()
{
    m_pointer = QCursor::pos();
    QComboBox::showPopup();

    // The list takes the keyboard focus as it opens, and readers then say
    // "list": point them on to the item that the arrows will move from.
    if (!QAccessible::isActive() || !view()->isVisible())
        return;
    const QModelIndex current = view()->currentIndex();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view());
    QAccessibleTableInterface* table = list ? list->tableInterface() : nullptr;
    QAccessibleInterface* cell = current.isValid() && table ? table->cellAt(current.row(), current.column()) : nullptr;
    if (!cell)
        return;
    QAccessibleEvent focus(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void StyledComboBox::keyPressEvent(QKeyEvent* event)
{
    // Space, F4 or Alt+Down open the list from the keyboard: its current
    // row is marked from the start.
    setKeyboardInPopup(true);
    QComboBox::keyPressEvent(event);
}

void StyledComboBox::mousePressEvent(QMouseEvent* event)
{
    setKeyboardInPopup(false);
    QComboBox::mousePressEvent(event);
}

bool StyledComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == view()) {
        setKeyboardInPopup(true);
    } else if (event->type() == QEvent::MouseMove && watched == view()->viewport()) {
        const QPoint pointer = static_cast<QMouseEvent*>(event)->globalPos();
        if (pointer != m_pointer) {
            m_pointer = pointer;
            setKeyboardInPopup(false);
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void StyledComboBox::setKeyboardInPopup(bool keyboard)
{
    if (keyboard == m_keyboardInPopup)
        return;
    m_keyboardInPopup = keyboard;
    if (view()->isVisible())
        view()->viewport()->update();
}

void StyledComboBox::currentChanged(int index)
{
    // The toolkit leaves a closed list's current row where the list was last
    // closed. When the arrow keys change the value with the focus on the box,
    // move the row along: the list then shows the value when it opens, and,
    // as for an open list, the list view gives its new current item the
    // accessible focus, which screen readers announce (the box's own value
    // event carries no text that they speak). The keyboard focus stays on
    // the box. A value set by the program is not announced.
    if (index < 0 || !hasFocus() || view()->isVisible())
        return;
    view()->setCurrentIndex(model()->index(index, modelColumn(), rootModelIndex()));
}
