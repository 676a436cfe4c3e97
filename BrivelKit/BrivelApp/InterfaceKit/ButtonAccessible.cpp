/*
 * Gives Qt's accessibility layer its own interface for kit buttons and menu items. install
 * registers accessibleFactory, which answers only for items that isKitButton accepts and returns
 * null for all others, so Qt falls back to its other factories. ButtonItemAccessible takes its
 * base state and place from QuickItemAccessible and adds the role, button states and press, toggle
 * and focus actions. It reads the item's QML properties on every query.
 */
#include "BrivelApp/InterfaceKit/ButtonAccessible.h"

#include "BrivelApp/InterfaceKit/QuickItemAccessible.h"

#include <QAccessible>
#include <QQuickItem>

namespace brivel {
namespace {

// The kit's base declares this function: it marks the controls built on it.
constexpr const char* pressSignature = "pressFromAccessibility()";

class ButtonItemAccessible : public QuickItemAccessible, public QAccessibleActionInterface {
public:
    explicit ButtonItemAccessible(QQuickItem* button) : QuickItemAccessible(button) {}

    // A set accessibleRole property wins, and its integer is taken as a QAccessible::Role;
    // otherwise menu items report MenuItem and everything else Button.
    QAccessible::Role role() const override {
        const QVariant chosen = item()->property("accessibleRole");
        if (chosen.isValid())
            return QAccessible::Role(chosen.toInt());
        return item()->inherits("QQuickMenuItem") ? QAccessible::MenuItem : QAccessible::Button;
    }

    QAccessible::State state() const override {
        QAccessible::State state = controlState();
        const QQuickItem* button = item();
        state.pressed = button->property("pressed").toBool() || declared("pressed");
        const bool checkable = button->property("checkable").toBool();
        state.checkable = checkable || declared("checkable");
        // The control's own checked counts only when it is checkable; accessibleChecked or a
        // declared check count either way.
        state.checked = (checkable && button->property("checked").toBool())
                     || button->property("accessibleChecked").toBool() || declared("checked");
        state.checkStateMixed = declared("checkStateMixed");
        state.selectable = declared("selectable");
        state.selected = declared("selected");
        state.defaultButton = declared("defaultButton");
        return state;
    }

    // Only the action interface is added here; any other type gets QAccessibleObject's answer.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return QAccessibleObject::interface_cast(type);
    }

    // Toggle goes first for check boxes and radio buttons; setFocus is offered only while state()
    // reports the item as focusable.
    QStringList actionNames() const override {
        QStringList names{pressAction()};
        const QAccessible::Role kind = role();
        if (kind == QAccessible::CheckBox || kind == QAccessible::RadioButton)
            names.prepend(toggleAction());
        if (state().focusable)
            names.append(setFocusAction());
        return names;
    }

    // Press and toggle take the same path, setFocus forces keyboard focus, and any other name is
    // ignored. With no attached object, the item's pressFromAccessibility is called directly.
    void doAction(const QString& name) override {
        if (name == pressAction() || name == toggleAction()) {
            // Through the control's `Accessible.onPressAction`, which the kit's base connects to a
            // click and a control may add to.
            if (QObject* attached = attachedObject(item()))
                QMetaObject::invokeMethod(attached, "pressAction");
            else
                QMetaObject::invokeMethod(item(), "pressFromAccessibility");
        } else if (name == setFocusAction()) {
            item()->forceActiveFocus(Qt::OtherFocusReason);
        }
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    auto* button = qobject_cast<QQuickItem*>(object);
    if (!button || !ButtonAccessible::isKitButton(button))
        return nullptr;
    QuickItemAccessible::announceEnabledChanges(button);
    return new ButtonItemAccessible(button);
}

}  // namespace

// indexOfMethod needs the normalized signature, hence the exact text in pressSignature; menu items
// pass on their class alone.
bool ButtonAccessible::isKitButton(const QObject* object) {
    return object->inherits("QQuickMenuItem")
        || (object->inherits("QQuickAbstractButton") && object->metaObject()->indexOfMethod(pressSignature) >= 0);
}

void ButtonAccessible::install() {
    QAccessible::installFactory(&accessibleFactory);
}

}  // namespace brivel
