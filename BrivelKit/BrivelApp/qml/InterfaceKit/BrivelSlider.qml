import QtQuick
import QtQuick.Templates as T
import Brivel

// The application's plain slider over from...to. With a `step` above 0 it moves in steps counted
// from `from`, otherwise continuously. The owner keeps the value:
//     BrivelSlider { from: 0; to: 2; step: 0.05; value: mix.gain; onMoved: mix.gain = value }
T.Slider {
    id: control

    property real step: 0
    property string accessibleName: BrivelL10n.tr("accessibility.value", BrivelL10n.language)
    property string accessibleValue: ""

    stepSize: step > 0 ? step : 0
    snapMode: step > 0 ? T.Slider.SnapAlways : T.Slider.NoSnap
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 0
    implicitWidth: Math.max(70, implicitHandleWidth)
    implicitHeight: Math.max(24, implicitHandleHeight)
    opacity: enabled ? 1 : 0.42

    Accessible.name: accessibleName
    Accessible.description: accessibleValue

    background: Item {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        width: control.availableWidth
        height: 4

        Rectangle {
            anchors.fill: parent
            radius: 2
            color: Theme.light.line
        }
        Rectangle {
            objectName: "filledTrack"
            width: control.handle.x + control.handle.width / 2 - control.leftPadding
            height: parent.height
            radius: 2
            color: Theme.light.accent
        }
    }

    handle: Item {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 16
        implicitHeight: 16

        SoftShadow {
            anchors.fill: parent
            color: Theme.light.shadowColor
            radius: 2
            offsetY: 1
            cornerRadius: width / 2
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            antialiasing: true
            color: control.pressed ? Theme.light.controlFill : Theme.light.surface
            border.width: 1
            border.color: control.hovered || control.pressed ? Theme.opacity(Theme.light.accent, 0.6)
                                                               : Theme.light.line
        }
    }

    BrivelFocusRing {
        anchors.fill: parent
        visible: control.visualFocus
    }

    BrivelCursorModifier {}
}
