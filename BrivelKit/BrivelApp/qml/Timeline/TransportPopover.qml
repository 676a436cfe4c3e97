import QtQuick
import QtQuick.Templates as T
import Brivel

// A popover of the transport bar, above the control it belongs to (the timeline lies below): a white
// rounded panel with a thin border, as large as its content. Where the window leaves too little
// room above the control, it rises only to the window's top edge and lies over the control, so
// that all of it shows. Open while `shown`; a click outside or Escape calls `dismissed`.
T.Popup {
    id: popover

    property bool shown: false
    // How far the control lies below the window's top, taken as the popover opens.
    property real roomAbove: 0
    signal dismissed()

    visible: shown
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    y: Math.max(-implicitHeight - 6, 8 - roomAbove)
    onAboutToShow: roomAbove = parent ? parent.mapToItem(null, 0, 0).y : 0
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
