import QtQuick
import QtQuick.Layouts
import Brivel

// A lane's label in the timeline's gutter: the title in capitals and, when an action is
// given, a small icon button at the right that runs it.
Item {
    id: label

    property string title: ""
    property string symbol: ""
    property bool hasAction: false

    signal activated()

    RowLayout {
        anchors.fill: parent
        spacing: Theme.spacing.xs

        BrivelText {
            objectName: "title"
            Layout.fillWidth: true
            text: label.title.toUpperCase()
            size: 11
            weight: Font.DemiBold
            font.letterSpacing: 0.6
            color: Theme.light.textSecondary
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(11 * 0.85)
        }
        BrivelButton {
            objectName: "action"
            visible: label.hasAction && label.symbol !== ""
            symbol: label.symbol
            style: BrivelButtonStyle {
                fontSize: 11
                fontWeight: Font.Medium
                horizontalPadding: 3
                verticalPadding: 3
                labelColor: Theme.light.textSecondary
                labelHoverColor: Theme.light.textPrimary
                fillColor: "transparent"
                fillHoverColor: Theme.light.line
                radius: 4
            }
            Accessible.name: label.title
            onClicked: label.activated()
            BrivelToolTip {
                text: label.title
                visible: parent.hovered
            }
        }
    }
}
