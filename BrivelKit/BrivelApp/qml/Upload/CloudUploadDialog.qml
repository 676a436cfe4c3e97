import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The Brivel Cloud sheet presented over the window, 420 points wide. It cannot be closed while
// a video is prepared or the client works; closing it cancels what runs.
//     CloudUploadDialog { file: exportedPath }          after an export
// A presenter with a prepare step gives its own model (made in C++ with setPrepare).
T.Popup {
    id: dialog

    property string file: ""
    property bool automaticallyUpload: false
    property BrivelCloudSheetModel model: ownModel

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    // A template popup has no size of its own: it takes its content's.
    implicitHeight: contentHeight + topPadding + bottomPadding
    width: 420
    padding: 28
    closePolicy: dialog.model.canDismiss ? T.Popup.CloseOnEscape : T.Popup.NoAutoClose

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.28) }

    background: Rectangle {
        radius: Theme.radius.card
        color: Theme.light.surface
        border.width: 1
        border.color: Theme.light.line
    }

    BrivelCloudSheetModel {
        id: ownModel
        file: dialog.file
        automaticallyUpload: dialog.automaticallyUpload
    }
    Connections {
        target: dialog.model
        function onDismissRequested() { dialog.close() }
    }
    onOpened: dialog.model.appeared()
    onClosed: dialog.model.disappeared()

    contentItem: BrivelCloudSheet {
        model: dialog.model
    }
}
