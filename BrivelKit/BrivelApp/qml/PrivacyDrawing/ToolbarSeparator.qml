import QtQuick

// The thin line between the groups of the drawing toolbar.
Item {
    implicitWidth: 5
    implicitHeight: 18
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    Rectangle {
        x: 2
        width: 1
        height: 18
        color: Qt.rgba(1, 1, 1, 0.16)
    }
}
