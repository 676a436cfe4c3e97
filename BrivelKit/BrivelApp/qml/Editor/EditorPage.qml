import QtQuick
import QtQuick.Layouts
import Brivel

// The editor page of the main window: opening the project, the reason when it cannot be opened,
// and the editor window once loaded. Another project opened from here gets a page of its own.
Item {
    id: page

    required property MainWindowModel windowModel
    required property url project
    property GoogleDriveController driveController: null

    readonly property EditorPageHost host: content.item ? content.item.host : null

    onProjectChanged: {
        content.active = false
        content.active = true
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.light.background
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: Item {
            readonly property EditorPageHost host: host

            EditorPageHost {
                id: host
                windowModel: page.windowModel
                project: page.project
                driveController: page.driveController
            }

            Loader {
                objectName: "editorWindowLoader"
                anchors.fill: parent
                active: host.editorWindow !== null
                sourceComponent: EditorWindow {
                    windowModel: page.windowModel
                    model: host.editorWindow
                }
            }

            ColumnLayout {
                objectName: "editorStatus"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Theme.spacing.lg, 420)
                spacing: Theme.spacing.md
                visible: host.editorWindow === null

                BrivelText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    size: 13
                    color: Theme.light.textSecondary
                    text: {
                        if (!host.screen) return ""
                        if (host.phaseName === "loading")
                            return BrivelL10n.tr("editor.openingRecording", BrivelL10n.language)
                        return host.message
                    }
                }
                BrivelButton {
                    visible: host.phaseName === "failed"
                    Layout.alignment: Qt.AlignHCenter
                    text: BrivelL10n.tr("editor.backToLibrary", BrivelL10n.language)
                    style: SecondaryButtonStyle {}
                    onClicked: page.windowModel.showLibrary()
                }
            }
        }
    }
}
