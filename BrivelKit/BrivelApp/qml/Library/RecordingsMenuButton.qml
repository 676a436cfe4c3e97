import QtQuick
import QtQuick.Templates as T
import Brivel

// The launcher footer's menu of recordings: a small underlined-on-hover text that opens the eight
// newest recordings (choosing one opens it in the editor), the library and the recordings folder.
// The list is made anew whenever the control is shown, hovered or opened.
BrivelAbstractButton {
    id: control

    // The launcher's recorder: its folder is listed and its hook opens the editor.
    property RecorderViewModel viewModel: null

    signal showLibrary()

    implicitWidth: label.implicitWidth
    implicitHeight: 24
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    text: BrivelL10n.tr("library.myRecordings", BrivelL10n.language)
    accessibleRole: Accessible.ButtonMenu
    Accessible.name: text

    Component.onCompleted: recent.reload()
    onHoveredChanged: recent.reload()
    onClicked: {
        recent.reload()
        menu.popup(control, 0, control.height)
    }
    Keys.onDownPressed: control.clicked()

    RecentRecordingsModel {
        id: recent
        objectName: "recentRecordings"
        viewModel: control.viewModel
    }

    contentItem: BrivelText {
        id: label
        leftPadding: 6
        rightPadding: 6
        text: control.text
        size: 11
        color: Theme.light.textMuted
        font.underline: control.hovered || control.visualFocus
    }
    background: null

    LibraryMenu {
        id: menu
        objectName: "recordingsMenu"

        Instantiator {
            model: recent.items
            delegate: LibraryMenuItem {
                required property var modelData
                objectName: "recentRecording"
                text: modelData.label
                onTriggered: recent.choose(modelData.url)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        LibraryMenuItem {
            objectName: "noRecordings"
            enabled: false
            height: visible ? implicitHeight : 0
            visible: recent.items.length === 0
            text: BrivelL10n.tr("library.noRecordings", BrivelL10n.language)
        }
        LibraryMenuSeparator {
            objectName: "recentDivider"
            height: visible ? implicitHeight : 0
            visible: recent.items.length > 0
        }
        LibraryMenuItem {
            objectName: "openLibrary"
            text: BrivelL10n.tr("library.openLibrary", BrivelL10n.language)
            onTriggered: control.showLibrary()
        }
        LibraryMenuItem {
            objectName: "showFolder"
            text: BrivelL10n.tr("library.showInFinder", BrivelL10n.language)
            onTriggered: recent.showInFileManager()
        }
    }
}
