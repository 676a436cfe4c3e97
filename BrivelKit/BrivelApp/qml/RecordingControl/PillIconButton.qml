import QtQuick
import QtQuick.Templates as T
import Brivel

// One symbol button of the recording pill: the symbol at 15 in a 28 by 28 hit area, its help text
// shown over the pill and given to screen readers.
BrivelAbstractButton {
    id: button

    property string symbol: ""
    property string help: ""

    implicitWidth: 28
    implicitHeight: 28
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    Accessible.role: Accessible.Button
    Accessible.name: help

    contentItem: Item {
        BrivelSymbol {
            anchors.centerIn: parent
            name: button.symbol
            size: 15
            weight: Font.Normal
            color: Qt.rgba(1, 1, 1, 0.92)
        }
    }
    background: Item {}

    onPressed: hint.dismissed = true

    PillHint {
        id: hint
        target: button
        text: button.help
        shown: button.hovered
    }
}
