import QtQuick
import QtQuick.Layouts
import Brivel

// A titled bar with a percentage: the bar holds progress to 0...1, the text does not
// (1.5 shows a full bar and "150 %"). A screen reader reads the bar's percentage, 0 to 100.
BrivelValueIndicator {
    id: bar

    property string title: ""
    property real progress: 0

    // The progress as a rounded percentage, halves away from zero; "– %" when it is not a number
    // or too large to count.
    readonly property string percentText: {
        const percent = progress * 100
        if (!isFinite(percent) || Math.abs(percent) > 9.2e18) return "– %"
        const rounded = percent < 0 ? -Math.round(-percent) : Math.round(percent)
        return (rounded === 0 ? 0 : rounded).toFixed(0) + " %"
    }
    readonly property real fraction: progress >= 0 ? Math.min(progress, 1) : 0

    value: fraction * 100
    minimum: 0
    maximum: 100
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    Accessible.role: Accessible.ProgressBar
    Accessible.name: title
    Accessible.description: percentText

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: Theme.spacing.sm

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            BrivelText {
                objectName: "title"
                text: bar.title
                size: 13
                weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.minimumWidth: 0
            }
            BrivelText {
                objectName: "percent"
                text: bar.percentText
                size: 12
                monospaced: true
                color: Theme.light.textSecondary
            }
        }
        Item {
            objectName: "track"
            Layout.fillWidth: true
            implicitHeight: 6

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Theme.light.controlFill
            }
            Rectangle {
                objectName: "fill"
                width: parent.width * bar.fraction
                height: parent.height
                radius: height / 2
                visible: width > 0
                color: Theme.light.textPrimary
            }
        }
    }
}
