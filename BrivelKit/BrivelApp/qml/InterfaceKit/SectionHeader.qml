import QtQuick
import Brivel

// The header row that opens an inspector or panel section: a symbol in a fixed 18 by 18 box, so that
// titles line up whatever the symbol, then the title 9 points after it. No padding or background.
Row {
    id: header

    property string title: ""
    property string icon: ""

    spacing: 9

    Item {
        width: 18
        height: 18
        anchors.verticalCenter: parent.verticalCenter

        BrivelSymbol {
            anchors.centerIn: parent
            name: header.icon
            size: 15
            weight: Font.Medium
            color: Theme.light.textSecondary
        }
    }
    BrivelText {
        objectName: "title"
        anchors.verticalCenter: parent.verticalCenter
        text: header.title
        size: 14
        weight: Font.DemiBold
    }
}
