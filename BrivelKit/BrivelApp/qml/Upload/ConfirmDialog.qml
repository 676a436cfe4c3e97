import QtQuick
import QtQuick.Templates as T
import Brivel

// A question over the window with a column of full-width actions (BrivelButtons given as
// children). Escape closes it like its cancel action.
T.Popup {
    id: dialog

    property string title: ""
    default property alias actions: actionColumn.data

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: Theme.spacing.md
    // A template popup has no size of its own: it takes its content's.
    implicitHeight: contentHeight + topPadding + bottomPadding
    width: Math.min(360, parent ? parent.width - 2 * Theme.spacing.lg : 360)
    closePolicy: T.Popup.CloseOnEscape

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.28) }

    background: Rectangle {
        radius: Theme.radius.card
        color: Theme.light.surface
        border.width: 1
        border.color: Theme.light.line
    }

    contentItem: Column {
        spacing: Theme.spacing.md

        BrivelText {
            objectName: "dialogTitle"
            width: parent.width
            text: dialog.title
            size: 15
            weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Column {
            id: actionColumn
            width: parent.width
            spacing: Theme.spacing.sm
        }
    }
}
