import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// A selectable row of a menu list: its title, and a check mark when it is the chosen one.
BrivelAbstractButton {
    id: row

    property string title: ""
    property bool selected: false

    Layout.fillWidth: true
    implicitHeight: 32
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 8
    rightPadding: 8
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.checkable: true
    accessibleChecked: selected

    background: Rectangle {
        radius: 8
        color: row.hovered || row.activeFocus ? Theme.light.accentSoft : "transparent"
    }
    contentItem: RowLayout {
        spacing: 6
        BrivelText {
            Layout.fillWidth: true
            text: row.title
            size: 13
            elide: Text.ElideRight
        }
        BrivelSymbol {
            visible: row.selected
            name: "checkmark"
            size: 11
            weight: Font.DemiBold
            color: Theme.light.accent
        }
    }
}
