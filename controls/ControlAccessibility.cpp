// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlAccessibility.h"

#include "C_Button.h"
#include "C_ComboBox.h"
#include "C_FlagBar.h"
#include "C_Option.h"
#include "C_ProgressBar.h"
#include "C_ScrollBar.h"
#include "ControlMath.h"
#include "FocusReturn.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPointer>

#include <map>

namespace tonvara {

namespace {

// The widget's own accessible name when its host gave one, else the control's own text.
QString nameOr(const QWidget *widget, const QString &ownText)
{
    const QString name = widget->accessibleName();
    return name.isEmpty() ? ownText : name;
}

// Text of the difference mark, added to the descriptions of marked sliders and toggles.
QString markText()
{
    return QString::fromLatin1(kDifferenceMarkText);
}

// The base of every control's interface: a press action that does what a click does, beside
// the focus action Qt gives every focusable widget.
class AccessibleControl : public QAccessibleWidget
{
  public:
    AccessibleControl(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // Own actions come first, followed by the focus action and others from QAccessibleWidget.
    QStringList actionNames() const override
    {
        return ownActions() + QAccessibleWidget::actionNames();
    }
    // Only actions this control declares reach act(); any other name goes to the base class.
    void doAction(const QString &action) override
    {
        if (ownActions().contains(action))
            act(action);
        else
            QAccessibleWidget::doAction(action);
    }
    // Space is reported for press and toggle only. Increase, decrease and show-menu fall through
    // to the base class bindings.
    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction() || action == toggleAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

  protected:
    // Press is the default single action; subclasses replace or extend the list.
    virtual QStringList ownActions() const { return {pressAction()}; }
    // Receives the chosen action name; most subclasses ignore it because all their actions do the
    // same thing.
    virtual void act(const QString &action) = 0;
};

// C_ScrollBar: a slider with the value interface; the read-out is its value text.
class AccessibleScrollBar : public AccessibleControl, public QAccessibleValueInterface
{
  public:
    explicit AccessibleScrollBar(C_ScrollBar *slider)
        : AccessibleControl(slider, QAccessible::Slider)
    {
    }
    // object() is the widget given to the constructor, and the factory builds this class only for
    // a C_ScrollBar.
    C_ScrollBar *slider() const { return static_cast<C_ScrollBar *>(object()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Lets tools reach the value interface through the same object that serves the widget.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return AccessibleControl::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            // An accessible name set by the host wins over the slider's title.
            return nameOr(slider(), slider()->title());
        case QAccessible::Value:
            return slider()->valueTip();
        case QAccessible::Description: {
            // The AT-SPI bridge passes a value on as a bare number; the read-out in its unit
            // reaches a screen reader as the description, with the mark a sighted user sees.
            const QString own = slider()->accessibleDescription();
            // A host description replaces the read-out. With read-out "3 dB" on a marked slider
            // the result is "3 dB, " followed by the mark text.
            const QString text = own.isEmpty() ? slider()->valueTip() : own;
            return slider()->isMarked() ? text + QStringLiteral(", ") + markText() : text;
        }
        default:
            return AccessibleControl::text(t);
        }
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant &value) override
    {
        // Fractional values round half to even: 2.5 becomes 2 and 3.5 becomes 4. Passing through
        // setValueByUser limits the value to the range, does nothing while disabled, and raises
        // Scroll like a user change.
        slider()->setValueByUser(roundHalfEven(value.toDouble()));
    }
    QVariant maximumValue() const override { return slider()->maxValue(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

  protected:
    // Increase and decrease replace press. Their key bindings therefore come from the base class,
    // not Space.
    QStringList ownActions() const override { return {increaseAction(), decreaseAction()}; }
    void act(const QString &action) override
    {
        // One step per action. At either end setValueByUser reports no movement and nothing
        // changes.
        slider()->setValueByUser(slider()->value() + (action == increaseAction() ? 1 : -1));
    }
};

// C_ProgressBar: a read-only value from 0 to 100 percent.
class AccessibleProgressBar : public QAccessibleWidget, public QAccessibleValueInterface
{
  public:
    explicit AccessibleProgressBar(C_ProgressBar *bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar)
    {
    }
    C_ProgressBar *bar() const { return static_cast<C_ProgressBar *>(object()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        // The value text carries a percent sign: 42 reads as "42%".
        if (t == QAccessible::Value)
            return QStringLiteral("%1%").arg(bar()->value());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant &) override {} // only the transfers move it
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// C_FlagBar: a check box showing the rocker's face (on while the on face shows).
class AccessibleFlagBar : public AccessibleControl
{
  public:
    explicit AccessibleFlagBar(C_FlagBar *toggle) : AccessibleControl(toggle, QAccessible::CheckBox)
    {
    }
    C_FlagBar *toggle() const { return static_cast<C_FlagBar *>(object()); }

    QAccessible::State state() const override
    {
        QAccessible::State s = AccessibleControl::state();
        s.checkable = true;
        // The checked state follows the face shown, not any separate selection.
        s.checked = toggle()->isOn();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        // The description is the mark only while marked; otherwise it comes from the base class,
        // where a host description would appear.
        if (t == QAccessible::Description && toggle()->isMarked())
            return markText();
        return AccessibleControl::text(t);
    }

  protected:
    QStringList ownActions() const override { return {toggleAction(), pressAction()}; }
    // Toggle and press both flip the rocker.
    void act(const QString &) override { toggle()->toggle(); }
};

// C_Option: a radio button with its caption.
class AccessibleOption : public AccessibleControl
{
  public:
    explicit AccessibleOption(C_Option *option)
        : AccessibleControl(option, QAccessible::RadioButton)
    {
    }
    C_Option *option() const { return static_cast<C_Option *>(object()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return nameOr(option(), option()->caption());
        return AccessibleControl::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = AccessibleControl::state();
        s.checkable = true;
        s.checked = option()->value();
        return s;
    }

  protected:
    // Goes through click(), which does nothing while disabled. The checked state changes only when
    // the host writes Value in answer to Click.
    void act(const QString &) override { option()->click(); }
};

// C_OptionEx: what a key is follows from its face. The INPUT keys (AUTO, AUX, BGM) are radio
// buttons, the KEY row and Reset push buttons; a lit KEY reads as checked. Mute and Lock are
// switches: Qt 6.4 has no toggle-button role and its AT-SPI bridge calls any button a push
// button, checkable or not, so they are check boxes, as the toggles are.
class AccessibleOptionEx : public AccessibleControl
{
  public:
    explicit AccessibleOptionEx(C_OptionEx *key)
        : AccessibleControl(key, roleOf(key->buttonIndex()))
    {
    }
    C_OptionEx *key() const { return static_cast<C_OptionEx *>(object()); }

    // Indices 11 to 13 become radio buttons, 14 and 15 check boxes, and 16 and 0 to 10 push
    // buttons.
    static QAccessible::Role roleOf(int buttonIndex)
    {
        if (isInput(buttonIndex))
            return QAccessible::RadioButton;
        return isSwitch(buttonIndex) ? QAccessible::CheckBox : QAccessible::PushButton;
    }
    static bool isInput(int buttonIndex) { return buttonIndex >= 11 && buttonIndex <= 13; }
    static bool isSwitch(int buttonIndex) { return buttonIndex == 14 || buttonIndex == 15; }
    static bool isReset(int buttonIndex) { return buttonIndex == 16; }

    // Recomputed on each query because ButtonIndex can change after this interface was built with
    // the role of the old index.
    QAccessible::Role role() const override { return roleOf(key()->buttonIndex()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return nameOr(key(), C_OptionEx::legend(key()->buttonIndex()));
        return AccessibleControl::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = AccessibleControl::state();
        const int index = key()->buttonIndex();
        // Only input keys and switches are checkable. A KEY-row key (0 to 10) still reports
        // checked while its Value is set, and Reset never does.
        s.checkable = isInput(index) || isSwitch(index);
        s.checked = !isReset(index) && key()->value();
        return s;
    }

  protected:
    QStringList ownActions() const override
    {
        // Switches add a toggle action; all other keys offer only press.
        if (isSwitch(key()->buttonIndex()))
            return {toggleAction(), pressAction()};
        return {pressAction()};
    }
    void act(const QString &) override { key()->click(); }
};

// C_Button: a push button with its caption.
class AccessibleButton : public AccessibleControl
{
  public:
    explicit AccessibleButton(C_Button *button) : AccessibleControl(button, QAccessible::PushButton)
    {
    }
    C_Button *button() const { return static_cast<C_Button *>(object()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return nameOr(button(), button()->caption());
        return AccessibleControl::text(t);
    }

  protected:
    void act(const QString &) override { button()->click(); }
};

// C_ComboBox: a combo box whose value is the shown item and whose one child is its list.
class AccessibleComboBox : public AccessibleControl
{
  public:
    explicit AccessibleComboBox(C_ComboBox *combo) : AccessibleControl(combo, QAccessible::ComboBox)
    {
    }
    C_ComboBox *combo() const { return static_cast<C_ComboBox *>(object()); }

    QString text(QAccessible::Text t) const override
    {
        // The value is the caption of the shown item.
        if (t == QAccessible::Value)
            return combo()->caption();
        return AccessibleControl::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = AccessibleControl::state();
        s.expandable = true;
        s.expanded = combo()->isOpen();
        // Expanded and collapsed are always opposite, following whether the list is open.
        s.collapsed = !combo()->isOpen();
        s.hasPopup = true;
        return s;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        // The only child is the list window's interface, which the factory builds as an
        // AccessibleComboList.
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->listWindow()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Any interface other than the list window's is not a child.
        return child && child->object() == combo()->listWindow() ? 0 : -1;
    }

  protected:
    QStringList ownActions() const override { return {showMenuAction(), pressAction()}; }
    // Show-menu and press both open or close the list.
    void act(const QString &) override { combo()->togglePopup(); }
};

class AccessibleComboItem;

// The pop-up list of a C_ComboBox: a list with one item per entry.
class AccessibleComboList : public QAccessibleWidget
{
  public:
    // Keeps the combo box so the item count, names and parent come from it rather than from the
    // list widget.
    AccessibleComboList(QWidget *list, C_ComboBox *combo)
        : QAccessibleWidget(list, QAccessible::List), m_combo(combo)
    {
    }
    ~AccessibleComboList() override;

    C_ComboBox *combo() const { return m_combo; }
    QAccessibleInterface *parent() const override
    {
        // The tree runs from combo to list to items, so the list names the combo as its parent.
        return QAccessible::queryAccessibleInterface(m_combo);
    }
    QString text(QAccessible::Text t) const override
    {
        // The list carries the combo's accessible name, not one of its own.
        if (t == QAccessible::Name)
            return m_combo->accessibleName();
        return QAccessibleWidget::text(t);
    }
    // Follows the combo's current item count on every query.
    int childCount() const override { return m_combo->itemCount(); }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

  private:
    C_ComboBox *m_combo = nullptr;
    // Row-to-id cache, so a row returns the same registered interface on each request. It is
    // mutable because the const child() fills it, and the destructor frees every entry.
    mutable std::map<int, QAccessible::Id> m_items;
};

// One entry of the list; its press action picks it as a press on its row does.
class AccessibleComboItem : public QAccessibleInterface, public QAccessibleActionInterface
{
  public:
    // An item is not a QObject. It holds its list and combo through QPointer so it can tell when
    // either is destroyed.
    AccessibleComboItem(QWidget *list, C_ComboBox *combo, int row)
        : m_list(list), m_combo(combo), m_row(row)
    {
    }

    // False once the list or combo is gone, or when the list has shrunk below this row. child()
    // never creates negative rows.
    bool isValid() const override { return m_list && m_combo && m_row < m_combo->itemCount(); }
    // No QObject stands behind an item; Qt finds it through the id it was registered under.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_list.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && isValid())
            return m_combo->itemText(m_row);
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    // Rows are stacked at the combo's row pitch from the list's top. With pitch 16, row 3 covers
    // global y from the list top + 48 to + 64, across the list's full width.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const int pitch = m_combo->rowPitch();
        return {m_list->mapToGlobal(QPoint(0, m_row * pitch)), QSize(m_list->width(), pitch)};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        // The row at topIndex counts as selected. It counts as focused only while the list is
        // open, and every row is invisible while the list is closed.
        const bool current = m_row == m_combo->topIndex();
        s.selectable = true;
        s.selected = current;
        s.focusable = true;
        s.focused = current && m_combo->isOpen();
        s.invisible = !m_combo->isOpen();
        return s;
    }
    // Only the action interface is offered; every other type returns null.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        // Picking a row that no longer exists is ignored.
        if (action == pressAction() && isValid())
            m_combo->pickItem(m_row);
    }
    QStringList keyBindingsForAction(const QString &) const override
    {
        return {QStringLiteral("Return")};
    }

  private:
    QPointer<QWidget> m_list;
    QPointer<C_ComboBox> m_combo;
    int m_row = 0;
};

// Item interfaces are registered with Qt's cache, so they are deleted by id when the list
// interface goes. Rows beyond a shrunken count also stay registered until then.
AccessibleComboList::~AccessibleComboList()
{
    for (const auto &[row, id] : m_items)
        QAccessible::deleteAccessibleInterface(id);
}

// Builds item interfaces lazily on the first request for a row. With three items, indices 0 to 2
// succeed and index 3 returns null.
QAccessibleInterface *AccessibleComboList::child(int index) const
{
    if (index < 0 || index >= m_combo->itemCount())
        return nullptr;
    auto found = m_items.find(index);
    if (found != m_items.end())
        return QAccessible::accessibleInterface(found->second);
    auto *item = new AccessibleComboItem(widget(), m_combo, index);
    // Registration gives the id stored in the cache, so later calls for this row find the same
    // interface.
    m_items[index] = QAccessible::registerAccessibleInterface(item);
    return item;
}

// Linear search over the cached rows; an interface that was never handed out gives -1.
int AccessibleComboList::indexOfChild(const QAccessibleInterface *child) const
{
    for (const auto &[row, id] : m_items)
        if (QAccessible::accessibleInterface(id) == child)
            return row;
    return -1;
}

// Builds the interface for each of this program's controls; for any other object it returns null
// so Qt falls back to its usual interface.
QAccessibleInterface *controlFactory(const QString &, QObject *object)
{
    if (auto *slider = qobject_cast<C_ScrollBar *>(object))
        return new AccessibleScrollBar(slider);
    if (auto *combo = qobject_cast<C_ComboBox *>(object))
        return new AccessibleComboBox(combo);
    if (auto *toggle = qobject_cast<C_FlagBar *>(object))
        return new AccessibleFlagBar(toggle);
    if (auto *option = qobject_cast<C_Option *>(object))
        return new AccessibleOption(option);
    if (auto *key = qobject_cast<C_OptionEx *>(object))
        return new AccessibleOptionEx(key);
    if (auto *button = qobject_cast<C_Button *>(object))
        return new AccessibleButton(button);
    if (auto *bar = qobject_cast<C_ProgressBar *>(object))
        return new AccessibleProgressBar(bar);
    // The list window of a drop-down list is a plain widget owned by its control.
    if (object && object->isWidgetType()) {
        // The list is recognised by its parent being a C_ComboBox whose listWindow() is this very
        // object.
        auto *combo = qobject_cast<C_ComboBox *>(object->parent());
        if (combo && combo->listWindow() == object)
            return new AccessibleComboList(static_cast<QWidget *>(object), combo);
    }
    return nullptr;
}

} // namespace

void installControlAccessibility()
{
    // The static initialiser runs once per process, so every control constructor can call this
    // while the factory is installed only once.
    static const bool installed = [] {
        QAccessible::installFactory(controlFactory);
        return true;
    }();
    (void)installed;
}

void prepareKeyboardUse(QWidget &control)
{
    installControlAccessibility();
    // Tab focus only, so a click never moves the focus to the control. The FocusReturn object is
    // parented to the control and is deleted with it.
    control.setFocusPolicy(Qt::TabFocus);
    new FocusReturn(&control);
}

bool takePressKey(QKeyEvent &event)
{
    const int key = event.key();
    // Other keys are ignored so they travel on to the parent widget.
    if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
        event.ignore();
        return false;
    }
    event.accept();
    // An auto-repeated Space or Enter is accepted but gives false, so holding the key clicks only
    // once.
    return !event.isAutoRepeat();
}

// Sent whether or not a tool listens, as Qt's own widgets do: Qt hands them on only to a bridge
// or handler that is there.
void announceValue(QObject *control, const QVariant &value)
{
    // Tools read the value from the event, so a value the widget's getter does not yet report
    // still reaches them.
    QAccessibleValueChangeEvent event(control, value);
    QAccessible::updateAccessibility(&event);
}

void announceChecked(QObject *control)
{
    QAccessible::State changed;
    // The state bits mark which state changed; tools read the new value from the interface.
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

void announceDescription(QObject *control)
{
    QAccessibleEvent event(control, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void announceExpanded(QObject *control)
{
    QAccessible::State changed;
    changed.expanded = true;
    // Opening or closing flips both flags, so both are marked as changed.
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

void announceListRow(QObject *comboBox, int row)
{
    QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(comboBox);
    // Walks from the combo to its list (child 0) to the row's item. child() creates the item
    // interface if none exists yet, and a missing combo, list or row ends the walk silently.
    QAccessibleInterface *list = combo ? combo->child(0) : nullptr;
    QAccessibleInterface *item = list ? list->child(row) : nullptr;
    if (!item)
        return;
    // Focus moves to the row first, then selection is reported, so a screen reader speaks the
    // newly shown item.
    QAccessibleEvent focus(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
    QAccessibleEvent selection(item, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
}

} // namespace tonvara
