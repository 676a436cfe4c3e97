import QtQuick
import QtQuick.Templates as T
import Brivel

// The base of every button-like control of the application (buttons, rows, swatches, chips,
// switches). It gives each the same three ways in: the pointer, the keyboard (focus by Tab with a
// visible focus ring; Space, Return or Enter presses, see ButtonKeys.h) and the accessibility bus,
// whose press action does what a click does. Controls build on it instead of the bare template and
// never handle the press action or the keys themselves.
T.AbstractButton {
    id: control

    // The corner radius of the focus ring, which hugs the control 3 points outside its edges.
    property real focusRingRadius: 6

    // A click from the accessibility bus: a checkable control changes its state first, as a
    // pointer click does.
    function pressFromAccessibility() {
        if (!control.enabled) return
        if (control.checkable) {
            control.toggle()
            control.toggled()
        }
        control.clicked()
    }

    // The role the accessibility bus reads: a push button unless the control is something else (a
    // link, a check box, a radio button, a menu item). Controls set this and not `Accessible.role`,
    // which the button template overwrites with its own once the bus is on.
    property int accessibleRole: Accessible.Button
    // Whether the bus reads the control as checked though it does not check itself (the chosen
    // chip, swatch, option or tool). Controls set this and not `Accessible.checked`, which the
    // button template overwrites with its own check once the bus is on.
    property bool accessibleChecked: false

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: accessibleRole
    Accessible.name: text
    Accessible.onPressAction: control.pressFromAccessibility()

    BrivelFocusRing {
        anchors.fill: parent
        visible: control.visualFocus
        innerRadius: control.focusRingRadius
    }
}
