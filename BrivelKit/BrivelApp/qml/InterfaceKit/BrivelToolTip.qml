import QtQuick
import QtQuick.Templates as T
import Brivel

// The help text shown while the pointer rests on a control:
//     BrivelToolTip { text: ...; visible: button.hovered }
T.ToolTip {
    id: tip

    delay: 600
    padding: 6
    leftPadding: 8
    rightPadding: 8
    margins: 6
    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: parent ? parent.height + 6 : 0
    implicitWidth: Math.min(320, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    contentItem: BrivelText {
        text: tip.text
        size: 12
        color: "white"
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        radius: 6
        color: Theme.opacity(Theme.light.textPrimary, 0.92)
    }
}
