/*
 * Gives Qt Quick text inputs, text edits and sliders accessibility interfaces of their own,
 * through a factory that Qt asks whenever it needs an interface for an object. The factory builds
 * a TextItemAccessible or a SliderItemAccessible for those items and returns null for every other
 * object, which leaves that object to other factories. Both kinds share InputItemAccessible, which
 * adds the focus action to the role, name and states of QuickLeafAccessible. Every answer is read
 * from the item at each call, through its QML property names or invokable methods, so nothing is
 * cached and the answers follow the item as it changes. An item that gets an interface also has
 * its enabled changes announced to the bus.
 */
#include "BrivelApp/InterfaceKit/InputAccessible.h"

#include "BrivelApp/InterfaceKit/QuickItemAccessible.h"

#include <QAccessible>
#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivel {
namespace {

// Text fields are Qt Quick's text inputs (the kit's fields build on them) and text edits (areas,
// and the read-only texts a user can select).
bool isText(const QObject* object) {
    // inherits() compares class names up the chain, so a subclass of either item also counts as
    // text.
    return object->inherits("QQuickTextInput") || object->inherits("QQuickTextEdit");
}

bool isSlider(const QObject* object) {
    return object->inherits("QQuickSlider");
}

// The parts every control of this kind shares: one control on the bus, with the focus action.
class InputItemAccessible : public QuickLeafAccessible, public QAccessibleActionInterface {
public:
    using QuickLeafAccessible::QuickLeafAccessible;

    // Hands out the action interface and leaves every other interface to QAccessibleObject; the
    // subclasses check their own interface first and then fall back here.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QStringList actionNames() const override {
        // The focus action is listed only while the state says the item can take focus. A control
        // whose focus policy is NoFocus therefore offers no action here.
        return state().focusable ? QStringList{setFocusAction()} : QStringList{};
    }

    void doAction(const QString& name) override {
        // Unknown names are ignored, and so is the focus action on an item that cannot take focus.
        if (name == setFocusAction() && state().focusable)
            item()->forceActiveFocus(Qt::OtherFocusReason);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// A text field or area: its text through the text interface, what it shows of a password only.
class TextItemAccessible : public InputItemAccessible, public QAccessibleTextInterface {
public:
    // EditableText is only the fallback role: an item that declares a role through its attached
    // Accessible object reports that role instead (see QuickLeafAccessible::role).
    explicit TextItemAccessible(QQuickItem* field) : InputItemAccessible(field, QAccessible::EditableText) {}

    QAccessible::State state() const override {
        QAccessible::State state = controlState();
        // An item without a readOnly property reads as editable, because an invalid QVariant
        // converts to false.
        const bool readOnly = item()->property("readOnly").toBool();
        state.readOnly = readOnly;
        state.editable = !readOnly;
        state.multiLine = item()->inherits("QQuickTextEdit");
        state.passwordEdit = hidesText();
        state.selectableText = item()->property("selectByMouse").toBool();
        return state;
    }

    QString text(QAccessible::Text which) const override {
        // The value is the whole text, taken through the text interface, so a field that hides its
        // text exposes only what it displays. Name and description come from the attached
        // Accessible properties.
        if (which == QAccessible::Value)
            return text(0, characterCount());
        return InputItemAccessible::text(which);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return InputItemAccessible::interface_cast(type);
    }

    QString text(int startOffset, int endOffset) const override {
        // For a hidden field the part is cut from displayText, which holds the characters the
        // field shows in place of the real ones. Offsets past the end give a shorter string or an
        // empty one. For example, with a displayText of four mask characters, offsets 1 to 3 give
        // two of them.
        if (hidesText())
            return item()->property("displayText").toString().mid(startOffset, endOffset - startOffset);
        QString part;
        // Otherwise the part comes from the item's own getText(start, end). If that call cannot be
        // made, the result stays empty.
        QMetaObject::invokeMethod(item(), "getText", Q_RETURN_ARG(QString, part), Q_ARG(int, startOffset),
                                  Q_ARG(int, endOffset));
        return part;
    }
    int characterCount() const override {
        // Counts the same text that text() reads: the displayed characters of a hidden field, or
        // else the item's length. As a result, text(0, characterCount()) always covers the whole
        // text.
        return hidesText() ? int(item()->property("displayText").toString().size())
                           : item()->property("length").toInt();
    }

    int cursorPosition() const override { return item()->property("cursorPosition").toInt(); }
    void setCursorPosition(int position) override { item()->setProperty("cursorPosition", position); }

    // The item holds at most one selection, and it exists only while its start and end differ.
    int selectionCount() const override { return selectionStart() != selectionEnd() ? 1 : 0; }
    void selection(int index, int* startOffset, int* endOffset) const override {
        // Any index other than 0, or a missing selection, is reported as the empty range 0 to 0.
        const bool any = index == 0 && selectionCount() == 1;
        *startOffset = any ? selectionStart() : 0;
        *endOffset = any ? selectionEnd() : 0;
    }
    // Adding a selection replaces the single selection the item can hold.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int index) override {
        if (index == 0)
            QMetaObject::invokeMethod(item(), "deselect");
    }
    void setSelection(int index, int startOffset, int endOffset) override {
        if (index == 0)
            QMetaObject::invokeMethod(item(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
    }

    // From the caret's place before the character to its place after it, on the character's line.
    QRect characterRect(int offset) const override {
        const QRectF before = caretRect(offset);
        const QRectF after = caretRect(offset + 1);
        QRectF box = before;
        // The box reaches to the next caret only when that caret exists (offset + 1 within the
        // count), stands on the same line and lies to the right. Otherwise the box keeps the width
        // of the caret before the character. The 1 added to both y values keeps qFuzzyCompare
        // usable near zero. Example: carets at x 10 and 17 on one line give a box from 10 to 17.
        if (offset + 1 <= characterCount() && qFuzzyCompare(after.y() + 1, before.y() + 1) && after.x() > before.x())
            box.setRight(after.x());
        // The top-left corner is mapped to the screen. toAlignedRect then rounds the box outward
        // to whole pixels.
        return QRectF(item()->mapToGlobal(box.topLeft()), box.size()).toAlignedRect();
    }

    // The place between characters nearest the point, on the line under it.
    int offsetAtPoint(const QPoint& point) const override {
        const QPointF local = item()->mapFromGlobal(QPointF(point));
        int nearest = -1;
        qreal nearestDistance = std::numeric_limits<qreal>::max();
        // Tries every offset from 0 up to and including the count, so the place after the last
        // character can also be chosen; the cost grows with the length of the text.
        for (int offset = 0, count = characterCount(); offset <= count; ++offset) {
            const QRectF caret = caretRect(offset);
            // Carets on other lines than the point's are skipped, so only horizontal distance
            // decides among the rest.
            if (local.y() < caret.top() || local.y() > caret.bottom())
                continue;
            const qreal distance = std::abs(caret.x() - local.x());
            // A strict comparison keeps the first offset when two are equally near. Example:
            // carets at x 10 and 17 and a point at x 12 give the offset of the caret at 10.
            if (distance < nearestDistance) {
                nearest = offset;
                nearestDistance = distance;
            }
        }
        // Returns -1 when the point lies on no line of the text.
        return nearest;
    }

    void scrollToSubstring(int, int) override {}
    // No text attributes are reported: the run is empty and starts and ends at the offset.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = offset;
        *endOffset = offset;
        return {};
    }

private:
    bool hidesText() const {
        const QVariant echo = item()->property("echoMode");
        // An item without echoMode, such as a text edit, never hides its text.
        return echo.isValid() && echo.toInt() != 0;  // TextInput.Normal
    }
    int selectionStart() const { return item()->property("selectionStart").toInt(); }
    int selectionEnd() const { return item()->property("selectionEnd").toInt(); }
    // Where the caret stands at an offset, in the item's coordinates. A text input's own answer
    // leaves out its padding; the caret it draws (its cursor rectangle) has it, so the answer is
    // moved by the difference at the caret's offset.
    QRectF caretRect(int offset) const {
        // Example: a cursorRectangle at (12, 8) with a positionToRectangle answer at (0, 0) for
        // the same offset gives a shift of (12, 8), which is added to the rectangle of every
        // offset.
        const QPointF shift = item()->property("cursorRectangle").toRectF().topLeft()
                            - positionToRectangle(cursorPosition()).topLeft();
        return positionToRectangle(offset).translated(shift);
    }
    QRectF positionToRectangle(int offset) const {
        QRectF rect;
        // If the call cannot be made, the rectangle stays null.
        QMetaObject::invokeMethod(item(), "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, offset));
        return rect;
    }
};

// A slider: its value between its bounds, set as a drag sets it and stepped as the arrow keys step it,
// each telling its owner as they do (`moved`); a disabled slider does not move.
class SliderItemAccessible : public InputItemAccessible, public QAccessibleValueInterface {
public:
    explicit SliderItemAccessible(QQuickItem* slider) : InputItemAccessible(slider, QAccessible::Slider) {}

    QAccessible::State state() const override { return controlState(); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return InputItemAccessible::interface_cast(type);
    }

    QVariant currentValue() const override { return value(); }
    // from and to may come in either order, so the bounds are their smaller and their larger
    // value.
    QVariant minimumValue() const override { return std::min(from(), to()); }
    QVariant maximumValue() const override { return std::max(from(), to()); }
    QVariant minimumStepSize() const override { return step(); }
    void setCurrentValue(const QVariant& wanted) override {
        bool number = false;
        double target = wanted.toDouble(&number);
        // Non-numbers, NaN, infinities and a disabled slider leave the value alone.
        if (!number || !std::isfinite(target) || !item()->isEnabled())
            return;
        if (step() > 0)
            target = from() + std::round((target - from()) / step()) * step();
        move([&] { item()->setProperty("value", target); });
    }

    QStringList actionNames() const override {
        // Increase and decrease are always listed; the focus action follows them only when the
        // item can take focus.
        return QStringList{increaseAction(), decreaseAction()} + InputItemAccessible::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == increaseAction() || name == decreaseAction()) {
            if (item()->isEnabled()) {
                const char* method = name == increaseAction() ? "increase" : "decrease";
                move([&] { QMetaObject::invokeMethod(item(), method); });
            }
            // The return stops a step action on a disabled slider from falling through to the
            // focus action.
            return;
        }
        InputItemAccessible::doAction(name);
    }

private:
    double value() const { return item()->property("value").toDouble(); }
    double from() const { return item()->property("from").toDouble(); }
    double to() const { return item()->property("to").toDouble(); }
    double step() const { return item()->property("stepSize").toDouble(); }

    template <class Change>
    void move(Change change) {
        // `moved` is invoked only when the value actually changed. Example: increasing a slider
        // already at its `to` of 100 leaves it at 100 and reports nothing.
        const double before = value();
        change();
        if (value() != before)
            QMetaObject::invokeMethod(item(), "moved");
    }
};

// The class-name argument is unused; the object alone decides. Objects that are not Qt Quick items
// get null.
QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item)
        return nullptr;
    QAccessibleInterface* accessible = nullptr;
    if (isText(item))
        accessible = new TextItemAccessible(item);
    else if (isSlider(item))
        accessible = new SliderItemAccessible(item);
    // Enabled changes are announced only for items that received an interface here.
    if (accessible)
        QuickItemAccessible::announceEnabledChanges(item);
    return accessible;
}

}  // namespace

void InputAccessible::install() {
    QAccessible::installFactory(&accessibleFactory);
}

}  // namespace brivel
