import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The search field of the library: magnifying glass, the text, and a clear button while there is
// text. Escape empties it and keeps the focus.
Rectangle {
    id: field

    property alias text: input.text
    readonly property bool hasFocus: input.activeFocus

    function focusField() { input.forceActiveFocus() }

    implicitWidth: 320
    implicitHeight: row.implicitHeight + 2 * Theme.spacing.sm
    Layout.minimumWidth: 150
    Layout.maximumWidth: 320
    Layout.fillWidth: true
    radius: Theme.radius.field
    color: Theme.light.surface
    border.width: 1.5
    border.color: input.activeFocus ? Theme.opacity(Theme.accent, 0.6) : Theme.light.line
    Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Theme.spacing.md
        anchors.rightMargin: Theme.spacing.sm
        spacing: Theme.spacing.sm

        BrivelSymbol {
            name: "magnifyingglass"
            size: 14
            color: Theme.light.textMuted
        }
        T.TextField {
            id: input
            objectName: "searchInput"
            Layout.fillWidth: true
            // The whole height of the field takes the click (the bare field is 0 high).
            Layout.fillHeight: true
            verticalAlignment: TextInput.AlignVCenter
            padding: 0
            font.family: Theme.fontFamily
            font.pixelSize: 13
            color: Theme.light.textPrimary
            selectByMouse: true
            placeholderText: BrivelL10n.tr("library.search", BrivelL10n.language)
            placeholderTextColor: Theme.light.textMuted
            Accessible.name: BrivelL10n.tr("library.search", BrivelL10n.language)
            Keys.onEscapePressed: input.text = ""

            // The bare text field draws no placeholder of its own.
            BrivelText {
                objectName: "searchPlaceholder"
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                visible: input.text === "" && input.preeditText === ""
                text: input.placeholderText
                size: 13
                color: input.placeholderTextColor
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
        BrivelButton {
            id: clearButton
            objectName: "clearSearchButton"
            visible: input.text !== ""
            symbol: "xmark.circle.fill"
            Accessible.name: BrivelL10n.tr("library.clearSearch", BrivelL10n.language)
            style: BrivelButtonStyle {
                fontSize: 13
                labelColor: Theme.light.textSecondary
                frame: BrivelButtonStyle.Frame.FitLabel
            }
            onClicked: {
                input.text = ""
                input.forceActiveFocus()
            }
            BrivelToolTip {
                text: BrivelL10n.tr("library.clearSearch", BrivelL10n.language)
                visible: clearButton.hovered
            }
        }
    }
}
