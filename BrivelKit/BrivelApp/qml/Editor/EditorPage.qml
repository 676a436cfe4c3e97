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
            id: pageContent
            readonly property EditorPageHost host: host
            // Until the editor window stands complete the page shows the opening: the window
            // is made a few milliseconds at a time between frames, so the GUI thread keeps
            // answering while it is built.
            readonly property bool opening: host.phaseName === "loading" || editorWindow.status === Loader.Loading

            EditorPageHost {
                id: host
                windowModel: page.windowModel
                services: page.windowModel.editorPages
                project: page.project
                driveController: page.driveController
            }

            Loader {
                id: editorWindow
                objectName: "editorWindowLoader"
                anchors.fill: parent
                asynchronous: true
                // Shown, and given the keys, once whole: until then it is neither seen nor
                // reached by the pointer or the accessibility bus.
                visible: false
                onLoaded: {
                    visible = true
                    item.forceActiveFocus()
                }
                active: host.editorWindow !== null
                sourceComponent: EditorWindow {
                    windowModel: page.windowModel
                    model: host.editorWindow
                }
            }

            // While the project opens: the bar's way back, and the work under way.
            ColumnLayout {
                objectName: "editorLoadingBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                spacing: 0
                visible: pageContent.opening

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: Theme.spacing.lg
                    Layout.rightMargin: Theme.spacing.lg
                    implicitHeight: 64
                    spacing: Theme.spacing.md
                    EditorBackButton {
                        objectName: "loadingBackButton"
                        onClicked: page.windowModel.showLibrary()
                    }
                    // The title, where the editor's bar shows it.
                    BrivelText {
                        objectName: "loadingTitle"
                        Layout.fillWidth: true
                        text: host.title
                        size: 13
                        color: Theme.light.textMuted
                        elide: Text.ElideMiddle
                    }
                }
                Separator { Layout.fillWidth: true }
            }

            ColumnLayout {
                objectName: "editorStatus"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * Theme.spacing.lg, 420)
                spacing: Theme.spacing.md
                visible: editorWindow.status !== Loader.Ready

                // The bar comes once the opening takes a while, in the place kept for it: a
                // software renderer draws the whole window again for each of its steps, on the
                // processors the take's first picture is being made on, and most openings are
                // over before it would have moved.
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: openingProgress.implicitWidth
                    implicitHeight: openingProgress.implicitHeight
                    visible: pageContent.opening
                    IndeterminateBar {
                        id: openingProgress
                        objectName: "openingProgress"
                        anchors.fill: parent
                        visible: barDue.elapsed
                        Accessible.name: BrivelL10n.tr("editor.openingRecording", BrivelL10n.language)
                    }
                    Timer {
                        id: barDue
                        property bool elapsed: false
                        interval: 600
                        running: pageContent.opening
                        onTriggered: elapsed = true
                    }
                }
                BrivelText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    size: 13
                    color: Theme.light.textSecondary
                    // Read out as well: why the recording cannot be opened.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: {
                        if (!host.screen) return ""
                        if (pageContent.opening)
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

            // Leaving was asked for and the edit could not be saved: the window stays here until
            // the user chooses.
            Rectangle {
                id: leaveDialog
                objectName: "leaveSaveFailedDialog"
                anchors.fill: parent
                visible: host.phaseName === "leaveSaveFailed"
                color: Theme.opacity(Theme.light.textPrimary, 0.28)
                onVisibleChanged: if (visible) retry.forceActiveFocus()

                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true  // the editor underneath takes nothing while the choice is open
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 2 * Theme.spacing.lg,
                                    Math.max(440, choiceButtons.rowWidth + 2 * Theme.spacing.lg))
                    implicitHeight: choices.implicitHeight + 2 * Theme.spacing.lg
                    radius: Theme.radius.card
                    color: Theme.light.surface
                    border.width: 1
                    border.color: Theme.light.line
                    Accessible.role: Accessible.Dialog
                    Accessible.name: BrivelL10n.tr("editor.leaveSaveFailedTitle", BrivelL10n.language)
                    Keys.onEscapePressed: host.keepEditing()

                    ColumnLayout {
                        id: choices
                        anchors.fill: parent
                        anchors.margins: Theme.spacing.lg
                        spacing: Theme.spacing.md

                        BrivelText {
                            Layout.fillWidth: true
                            text: BrivelL10n.tr("editor.leaveSaveFailedTitle", BrivelL10n.language)
                            size: 17
                            weight: Font.DemiBold
                            wrapMode: Text.Wrap
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        BrivelText {
                            objectName: "leaveSaveFailedMessage"
                            Layout.fillWidth: true
                            text: host.phaseName === "leaveSaveFailed" ? host.message : ""
                            size: 13
                            color: Theme.light.textSecondary
                            wrapMode: Text.Wrap
                            Accessible.role: Accessible.AlertMessage
                            Accessible.name: text
                        }
                        // The three choices in one row when their whole texts fit (the dialog
                        // widens for them, up to the window), one under another when not.
                        GridLayout {
                            id: choiceButtons
                            readonly property real rowWidth: keep.implicitWidth + leave.implicitWidth
                                                             + retry.implicitWidth + 2 * Theme.spacing.sm
                            readonly property bool inRow: rowWidth <= width
                            Layout.fillWidth: true
                            columns: inRow ? 4 : 1
                            columnSpacing: Theme.spacing.sm
                            rowSpacing: Theme.spacing.sm
                            BrivelButton {
                                id: keep
                                objectName: "keepEditingButton"
                                Layout.fillWidth: !choiceButtons.inRow
                                text: BrivelL10n.tr("editor.keepEditing", BrivelL10n.language)
                                style: SecondaryButtonStyle {}
                                onClicked: host.keepEditing()
                            }
                            Item {
                                Layout.fillWidth: true
                                visible: choiceButtons.inRow
                            }
                            BrivelButton {
                                id: leave
                                objectName: "leaveWithoutSavingButton"
                                Layout.fillWidth: !choiceButtons.inRow
                                text: BrivelL10n.tr("editor.leaveWithoutSaving", BrivelL10n.language)
                                style: SecondaryButtonStyle {}
                                onClicked: host.leaveWithoutSaving()
                            }
                            BrivelButton {
                                id: retry
                                objectName: "retrySaveButton"
                                Layout.fillWidth: !choiceButtons.inRow
                                text: BrivelL10n.tr("editor.retrySave", BrivelL10n.language)
                                style: PrimaryButtonStyle { tint: Theme.accent }
                                onClicked: host.retryLeaving()
                            }
                        }
                    }
                }
            }
        }
    }
}
