import QtQuick
import QtQuick.Layouts
import Brivel

// What the last take left to say (stopped for a full disk, a clip kept apart because it could not
// be added to its project), over whatever the main window shows, until the user closes it.
Rectangle {
    id: banner

    // The application's recorder; none: no banner.
    property RecorderViewModel recorder: null
    readonly property string message: recorder ? recorder.lastWarning : ""

    visible: message !== ""
    implicitHeight: visible ? row.implicitHeight + 20 : 0
    color: Theme.opacity(Theme.amber, 0.16)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 16
        width: parent.width - 32
        spacing: 10

        BrivelSymbol {
            name: "exclamationmark.triangle.fill"
            color: Theme.amber
            size: 16
        }
        BrivelText {
            objectName: "recordingWarningText"
            Layout.fillWidth: true
            text: banner.message
            size: 13
            wrapMode: Text.WordWrap
        }
        BrivelButton {
            objectName: "recordingWarningClose"
            symbol: "xmark"
            Accessible.name: BrivelL10n.tr("recording.warningClose", BrivelL10n.language)
            style: CircularSecondaryButtonStyle { diameter: 24 }
            onClicked: banner.recorder.dismissWarning()
        }
    }
    Separator {
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
