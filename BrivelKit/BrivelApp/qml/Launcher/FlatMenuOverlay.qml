import QtQuick
import QtQuick.Layouts
import Brivel

// A menu over the launcher: a dimmed backdrop over the whole area (a click on it dismisses) and a
// white card in the middle, at most 304 points wide, as high as its content. Tab goes round the
// card's controls.
Item {
    id: overlay

    default property alias content: column.data
    signal dismissed()

    anchors.fill: parent

    // It comes in with a 0.14 s ease-out (at once when the desktop asks for less motion).
    onVisibleChanged: if (visible && !InterfacePreferences.reduceMotion) appearing.restart()
    NumberAnimation {
        id: appearing
        target: overlay
        property: "opacity"
        from: 0
        to: 1
        duration: 140
        easing.type: Easing.OutCubic
    }

    Rectangle {
        objectName: "menuBackdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.36)
        MouseArea {
            anchors.fill: parent
            onClicked: overlay.dismissed()
        }
    }
    Rectangle {
        id: card
        objectName: "menuCard"
        anchors.centerIn: parent
        width: Math.min(Math.max(overlay.width - 32, 0), 304)
        height: column.implicitHeight + 24
        radius: 12
        color: "white"
        border.width: 1
        border.color: Theme.light.line
        clip: true
        MouseArea { anchors.fill: parent }  // clicks on the card never reach the backdrop
        BrivelTabCycle { scope: card }
        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: card.width - 24
            spacing: 4
        }
    }
}
