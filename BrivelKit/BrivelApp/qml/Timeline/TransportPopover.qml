import QtQuick
import QtQuick.Templates as T
import Brivel

// A popover of the transport bar, above the control it belongs to (the timeline lies below): a white
// rounded panel with a thin border, as large as its content. Open while `shown`; a click outside or
// Escape calls `dismissed`.
T.Popup {
    id: popover

    property bool shown: false
    signal dismissed()

    visible: shown
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    y: -height - 6
    padding: 10
    modal: false
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    onClosed: if (shown) dismissed()

    background: Rectangle {
        radius: 10
        color: Theme.light.surface
        border.width: 1
        border.color: Theme.light.line
        SoftShadow {
            z: -1
            anchors.fill: parent
            color: Theme.light.shadowColor
            radius: 10
            offsetY: 3
            cornerRadius: 10
        }
    }
}
