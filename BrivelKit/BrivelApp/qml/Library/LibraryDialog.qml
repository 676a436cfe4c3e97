import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// A modal question or alert over the window: a title, a message and a column of actions.
// The actions are BrivelButtons given as children.
T.Popup {
    id: dialog

    property string title: ""
    property string message: ""
    default property alias actions: actionColumn.data

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: Theme.spacing.md
    width: Math.min(400, parent ? parent.width - 2 * Theme.spacing.lg : 400)
    // A template popup has no size of its own: it takes its content's.
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    closePolicy: T.Popup.CloseOnEscape

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.28) }

    background: Rectangle {
        radius: Theme.radius.card
        color: Theme.light.surface
        border.width: 1
        border.color: Theme.light.line
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacing.row

        BrivelText {
            objectName: "dialogTitle"
            Layout.fillWidth: true
            text: dialog.title
            size: 15
            weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        BrivelText {
            objectName: "dialogMessage"
            Layout.fillWidth: true
            visible: dialog.message !== ""
            text: dialog.message
            size: 12
            color: Theme.light.textSecondary
            wrapMode: Text.Wrap
        }
        ColumnLayout {
            id: actionColumn
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacing.sm
            spacing: Theme.spacing.sm
        }
    }
}
