import QtQuick
import QtQuick.Layouts
import Brivel

// A menu row with a switch; the owner keeps the value.
BrivelToggle {
    id: row

    property string title: ""

    Layout.fillWidth: true
    Layout.preferredHeight: 32
    leftPadding: 8
    rightPadding: 8
    text: title
}
