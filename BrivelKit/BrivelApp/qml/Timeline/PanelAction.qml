import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// A row of a transport popover: an accent icon, the title (up to two lines), a check mark when
// selected; the whole row is the button.
BrivelAbstractButton {
    id: row

    property string symbol: ""
    property bool selected: false

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 10
    implicitWidth: parent ? parent.width : content.implicitWidth + 20
    implicitHeight: content.implicitHeight + 20
    Accessible.name: text

    background: Rectangle {
        radius: 8
        color: row.pressed ? Theme.opacity(Theme.accent, 0.18)
                           : (row.hovered || row.selected || row.visualFocus ? Theme.opacity(Theme.accent, 0.09)
                                                                             : "transparent")
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
    contentItem: RowLayout {
        id: content
        spacing: 10
        BrivelSymbol {
            Layout.preferredWidth: 18
            name: row.symbol
            size: 14
            weight: Font.Medium
            color: Theme.accent
        }
        BrivelText {
            Layout.fillWidth: true
            text: row.text
            size: 12
            weight: Font.Medium
            wrapMode: Text.Wrap
            maximumLineCount: 2
            color: row.selected ? Theme.accent : Theme.light.textPrimary
        }
        BrivelSymbol {
            visible: row.selected
            Layout.leftMargin: 8
            name: "checkmark"
            size: 12
            weight: Font.DemiBold
            color: Theme.accent
        }
    }
    BrivelCursorModifier {}
}
