import QtQuick
import QtQuick.Layouts
import Brivel

// The title bar of a side panel, 48 points high: the title, an optional count, and a close button
// at the trailing end when `closeAction` is set.
//     BrivelPanelHeader { title: ...; count: "3"; closeAction: () => editor.closePanel() }
Item {
    id: header

    property string title: ""
    // Shown after the title only when set (a count already formatted by the caller).
    property var count: undefined
    // Called once for each use of the close button; the button shows only when this is a function.
    property var closeAction: undefined

    readonly property bool hasCount: count !== undefined && count !== null
    readonly property bool hasClose: typeof closeAction === "function"

    implicitWidth: row.implicitWidth + 2 * Theme.spacing.md
    implicitHeight: 48
    Layout.fillWidth: true

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Theme.spacing.md
        anchors.rightMargin: Theme.spacing.md
        spacing: Theme.spacing.sm

        BrivelText {
            objectName: "title"
            text: header.title
            size: 14
            weight: Font.DemiBold
            elide: Text.ElideRight
            // Its own width, less only when the row has no room for it; the spacer takes the rest.
            // (Filling capped at its implicit width let the row settle on a width taken while the
            // title was still empty, so a short title showed as "C…".)
            Layout.preferredWidth: implicitWidth
            Layout.minimumWidth: 0
        }
        BrivelText {
            objectName: "count"
            visible: header.hasCount
            text: header.hasCount ? String(header.count) : ""
            size: 12
            monospaced: true
            color: Theme.light.textMuted
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: Theme.spacing.sm
        }
        BrivelButton {
            id: closeButton
            objectName: "closeButton"

            readonly property string helpText: BrivelL10n.tr("editor.closePanel", BrivelL10n.language)

            visible: header.hasClose
            symbol: "xmark"
            style: CircularSecondaryButtonStyle { diameter: 32 }
            onClicked: header.closeAction()

            Accessible.name: helpText
            Accessible.description: helpText
            BrivelToolTip {
                text: closeButton.helpText
                visible: closeButton.hovered
            }
        }
    }
}
