import QtQuick
import QtQuick.Layouts
import Brivel

// The placeholder of an empty list: a symbol, a title, an explanation (centred lines at most 360
// wide) and one primary action that keeps its full caption.
ColumnLayout {
    id: empty

    property string icon: ""
    property string title: ""
    property string message: ""
    property string actionTitle: ""

    signal action()

    spacing: Theme.spacing.row

    BrivelSymbol {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: Theme.spacing.lg
        name: empty.icon
        size: 24
        weight: Font.Medium
        color: Theme.light.textMuted
        Accessible.ignored: true
    }
    BrivelText {
        objectName: "title"
        Layout.alignment: Qt.AlignHCenter
        Layout.leftMargin: Theme.spacing.lg
        Layout.rightMargin: Theme.spacing.lg
        text: empty.title
        size: 17
        weight: Font.DemiBold
    }
    BrivelText {
        objectName: "message"
        Layout.alignment: Qt.AlignHCenter
        Layout.leftMargin: Theme.spacing.lg
        Layout.rightMargin: Theme.spacing.lg
        Layout.maximumWidth: 360
        Layout.preferredWidth: Math.min(implicitWidth, 360)
        text: empty.message
        size: 12
        color: Theme.light.textSecondary
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    BrivelButton {
        objectName: "actionButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: false
        Layout.minimumWidth: implicitWidth
        Layout.bottomMargin: Theme.spacing.lg
        Layout.leftMargin: Theme.spacing.lg
        Layout.rightMargin: Theme.spacing.lg
        text: empty.actionTitle
        style: PrimaryButtonStyle { tint: Theme.accent }
        onClicked: empty.action()
    }
}
