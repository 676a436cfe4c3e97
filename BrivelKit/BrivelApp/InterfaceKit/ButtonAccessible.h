#pragma once
// The accessibility bus's view of every button-like control built on `BrivelAbstractButton`
// (buttons, links, rows, swatches, chips, switches) and of every menu item. Qt Quick's own
// interface for such an item reads a disabled control as enabled and a link as a push button; this
// one reads out
//  - the role the control declares in `accessibleRole` (a link is a link), a push button unless it
//    says otherwise;
//  - its name and description;
//  - its states: disabled, focusable and focused, pressed, checkable and checked (its own check,
//    or `accessibleChecked` for a chosen chip or option that does not check itself), selected;
//  - its actions: press (and toggle, for check boxes and radio buttons), both running the
//    control's `Accessible.onPressAction`, and taking the keyboard focus when it can.
// Its place in the tree, its window and its rectangle are the item's, as for any Qt Quick item.
// Install once per process, after the application exists (QmlEngineSetup::prepareApplication does).

class QObject;

namespace brivel {

struct ButtonAccessible {
    static void install();
    // Whether the object is a control built on the kit's base or a menu item.
    static bool isKitButton(const QObject* object);
};

}  // namespace brivel
