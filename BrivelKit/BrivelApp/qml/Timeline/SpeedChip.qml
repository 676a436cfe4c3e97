import QtQuick
import QtQuick.Templates as T
import Brivel

// A speed button of the transport popovers ("1.5x"), accent when selected.
BrivelAbstractButton {
    id: chip

    property bool selected: false

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 6
    rightPadding: 6
    topPadding: 8
    bottomPadding: 8
    implicitWidth: Math.max(30, label.implicitWidth) + leftPadding + rightPadding
    implicitHeight: label.implicitHeight + topPadding + bottomPadding
    Accessible.name: text
    accessibleChecked: selected

    background: Rectangle {
        radius: 8
        color: chip.pressed ? Theme.opacity(Theme.accent, 0.18)
                            : (chip.hovered || chip.selected || chip.visualFocus ? Theme.opacity(Theme.accent, 0.09)
                                                                               : "transparent")
    }
    contentItem: BrivelText {
        id: label
        text: chip.text
        size: 11
        weight: Font.DemiBold
        monospaced: true
        horizontalAlignment: Text.AlignHCenter
        color: chip.selected ? Theme.accent : Theme.light.textPrimary
    }
    BrivelCursorModifier {}
}
