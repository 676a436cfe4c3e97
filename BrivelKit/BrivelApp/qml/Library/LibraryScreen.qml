import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The library page of the main window: every recording of the recordings folder as a grid of
// cards, newest first, with search, a selection mode, deletion behind one confirmation, rename and
// reveal in the file manager. Lists the folder anew each time it is shown.
Item {
    id: screen

    // The folder to list, asked at every reload.
    property string directory: ""
    // Any change lists the folder again (a new recordings folder was chosen).
    property int refreshToken: 0
    // The package of the take being recorded, not listed until it is finished.
    property string packageInProgress: ""
    readonly property LibraryScreenModel model: library

    signal openRecording(url project)
    signal recordNew()

    LibraryScreenModel {
        id: library
        directory: screen.directory
        refreshToken: screen.refreshToken
        packageInProgress: screen.packageInProgress
        onOpenRequested: project => screen.openRecording(project)
        onRecordNewRequested: screen.recordNew()
    }
    Component.onCompleted: library.reload()

    // Ctrl+F (the window's menu bar owns the key).
    function focusSearch() { searchField.focusField() }

    Rectangle {
        anchors.fill: parent
        color: Theme.light.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacing.lg
            Layout.rightMargin: Theme.spacing.lg
            Layout.topMargin: 24
            Layout.bottomMargin: 24
            spacing: 20

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing.row
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    BrivelText {
                        objectName: "screenTitle"
                        Layout.fillWidth: true
                        text: BrivelL10n.tr("library.myRecordings", BrivelL10n.language)
                        size: 28
                        weight: Font.Bold
                        elide: Text.ElideRight
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    BrivelText {
                        Layout.fillWidth: true
                        text: BrivelL10n.tr("library.subtitle", BrivelL10n.language)
                        size: 13
                        color: Theme.light.textSecondary
                        elide: Text.ElideRight
                    }
                }
                BrivelButton {
                    objectName: "recordButton"
                    Layout.fillWidth: false
                    text: BrivelL10n.tr("launcher.record", BrivelL10n.language)
                    symbol: "plus"
                    style: PrimaryButtonStyle { tint: Theme.accent; keepsLabelWidth: true }
                    onClicked: library.recordNew()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                LibrarySearchField {
                    id: searchField
                    objectName: "searchField"
                    onTextChanged: library.query = text
                }
                Item { Layout.fillWidth: true }
                BrivelText {
                    objectName: "resultCount"
                    visible: library.hasEntries
                    text: library.formatCount("library.resultCount", library.visibleCount)
                    size: 12
                    monospaced: true
                    color: Theme.light.textSecondary
                }
                BrivelButton {
                    objectName: "selectModeButton"
                    visible: library.hasEntries
                    text: BrivelL10n.tr(library.isSelecting ? "library.done" : "library.select", BrivelL10n.language)
                    style: CompactButtonStyle {}
                    onClicked: library.toggleSelecting()
                }
            }
        }

        // The parts of the page that show only in some states (selecting, loading, empty, no
        // results) are made while they show. Every text of the window's first frame is laid out
        // and drawn into its glyph cache, a hidden one too: they would cost the first frame work
        // for what it does not show.
        Loader {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacing.lg
            Layout.rightMargin: Theme.spacing.lg
            Layout.bottomMargin: Theme.spacing.md
            active: library.isSelecting
            visible: active
            sourceComponent: LibrarySelectionToolbar {
                objectName: "selectionToolbar"
                selectedCount: library.selectedCount
                totalCount: library.visibleCount
                countText: library.formatCount("library.selectedCount", library.selectedCount)
                onSelectAll: library.selectAll()
                onClear: library.clearSelection()
                onDeleteSelected: library.requestSelectedDeletion()
            }
        }

        Separator {}

        // Content: loading, empty, no results or the grid.
        Item {
            id: content
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                anchors.centerIn: parent
                active: library.isLoading && !library.hasEntries
                sourceComponent: T.BusyIndicator {
                    id: loadingState
                    objectName: "loadingState"
                    running: true
                    Accessible.name: BrivelL10n.tr("library.loading", BrivelL10n.language)
                    contentItem: ColumnLayout {
                        spacing: Theme.spacing.sm
                        Rectangle {
                            Layout.preferredWidth: 160
                            Layout.preferredHeight: 4
                            Layout.alignment: Qt.AlignHCenter
                            radius: 2
                            color: Theme.light.sunken
                            clip: true
                            Rectangle {
                                width: parent.width / 3
                                height: parent.height
                                radius: 2
                                color: Theme.accent
                                NumberAnimation on x {
                                    from: -160 / 3; to: 160
                                    duration: 1100
                                    loops: Animation.Infinite
                                    running: loadingState.visible
                                }
                            }
                        }
                        BrivelText {
                            Layout.alignment: Qt.AlignHCenter
                            text: BrivelL10n.tr("library.loading", BrivelL10n.language)
                            size: 12
                            color: Theme.light.textSecondary
                        }
                    }
                }
            }
            Loader {
                anchors.centerIn: parent
                active: !library.isLoading && !library.hasEntries
                sourceComponent: BrivelEmptyState {
                    objectName: "emptyState"
                    width: Math.min(implicitWidth, content.width)
                    icon: "video.badge.plus"
                    title: BrivelL10n.tr("library.noRecordings", BrivelL10n.language)
                    message: BrivelL10n.tr("library.recordFirstHint", BrivelL10n.language)
                    actionTitle: BrivelL10n.tr("library.recordFirst", BrivelL10n.language)
                    onAction: library.recordNew()
                }
            }
            Loader {
                anchors.centerIn: parent
                active: library.hasEntries && library.visibleCount === 0
                sourceComponent: BrivelEmptyState {
                    objectName: "noResultsState"
                    width: Math.min(implicitWidth, content.width)
                    icon: "magnifyingglass"
                    title: BrivelL10n.tr("library.noResults", BrivelL10n.language)
                    message: BrivelL10n.tr("library.noResultsHint", BrivelL10n.language)
                    actionTitle: BrivelL10n.tr("library.clearSearch", BrivelL10n.language)
                    onAction: {
                        searchField.text = ""
                        searchField.focusField()
                    }
                }
            }

            GridView {
                id: grid
                objectName: "recordingGrid"
                anchors.fill: parent
                anchors.leftMargin: Theme.spacing.lg - Theme.spacing.md / 2
                anchors.rightMargin: Theme.spacing.lg - Theme.spacing.md / 2
                topMargin: Theme.spacing.lg
                bottomMargin: Theme.spacing.lg
                visible: library.visibleCount > 0
                clip: true
                model: library.recordings
                keyNavigationEnabled: true
                activeFocusOnTab: true
                boundsBehavior: Flickable.StopAtBounds
                readonly property int columns: library.columnCount(content.width)
                cellWidth: width / columns
                cellHeight: (cellWidth - Theme.spacing.md) / 1.6 + 58 + Theme.spacing.md
                cacheBuffer: cellHeight * 2
                Accessible.role: Accessible.List
                Accessible.name: BrivelL10n.tr("library.myRecordings", BrivelL10n.language)
                T.ScrollBar.vertical: BrivelScrollBar {}
                // The card the keyboard is on while the grid has the focus (Tab into the grid,
                // then the arrows).
                highlightFollowsCurrentItem: true
                onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
                // The selection bar coming or going changes the grid's height: the current card
                // stays in sight.
                onHeightChanged: if (activeFocus && currentIndex >= 0) positionViewAtIndex(currentIndex, GridView.Contain)
                highlightMoveDuration: 0
                highlight: BrivelFocusRing {
                    z: 2
                    visible: grid.activeFocus
                    innerRadius: Theme.radius.card
                }

                delegate: Item {
                    id: cell
                    required property int index
                    required property url url
                    required property string title
                    required property string subtitle
                    required property string durationText
                    required property string recoveryBadge
                    required property bool isSelected
                    required property string thumbnailSource
                    required property bool isDamaged
                    required property string damageText

                    width: grid.cellWidth
                    height: grid.cellHeight

                    RecordingCard {
                        id: card
                        x: Theme.spacing.md / 2
                        width: parent.width - Theme.spacing.md
                        focus: cell.GridView.isCurrentItem
                        url: cell.url
                        title: cell.title
                        subtitle: cell.subtitle
                        durationText: cell.durationText
                        recoveryBadge: cell.recoveryBadge
                        isSelected: cell.isSelected
                        thumbnailSource: cell.thumbnailSource
                        isDamaged: cell.isDamaged
                        damageText: cell.damageText
                        isSelecting: library.isSelecting
                        onOpenRequested: library.open(cell.url)
                        onRenameRequested: newTitle => library.rename(cell.url, newTitle)
                        onRevealRequested: library.revealInFileManager(cell.url)
                        onDeleteRequested: library.requestDeletion(cell.url)
                        onToggleSelectionRequested: library.toggleSelection(cell.url)
                        onCurrentRequested: {
                            grid.currentIndex = cell.index
                            grid.forceActiveFocus(Qt.OtherFocusReason)
                        }

                        // Entrance: once per recording, staggered by position (capped), unless
                        // motion is reduced.
                        opacity: 0
                        transform: Translate { id: lift; y: 6 }
                        Component.onCompleted: {
                            if (!library.claimEntrance(cell.url) || InterfacePreferences.reduceMotion) {
                                card.opacity = 1
                                lift.y = 0
                            } else {
                                entrance.start()
                            }
                        }
                        SequentialAnimation {
                            id: entrance
                            PauseAnimation { duration: Math.max(0, Math.min(cell.index, 7)) * 30 }
                            ParallelAnimation {
                                NumberAnimation { target: card; property: "opacity"; to: 1; duration: 200; easing.type: Easing.OutQuad }
                                NumberAnimation { target: lift; property: "y"; to: 0; duration: 200; easing.type: Easing.OutQuad }
                            }
                        }
                    }
                }
            }
        }
    }

    LibraryDialog {
        id: deletionDialog
        objectName: "deletionDialog"
        visible: library.deletionIsPresented
        title: library.deletionTitle
        message: BrivelL10n.tr("library.permanentDeleteHint", BrivelL10n.language)
        onClosed: library.dismissDeletion()

        // The recoverable choice comes first and is the filled one; the one that cannot be
        // undone follows, outlined in the danger colour, so the two never look alike.
        BrivelButton {
            objectName: "moveToTrashButton"
            text: BrivelL10n.tr("library.moveToTrash", BrivelL10n.language)
            style: PrimaryButtonStyle { tint: Theme.accent }
            onClicked: library.deletePending(false)
        }
        BrivelButton {
            objectName: "deletePermanentlyButton"
            text: library.deletePermanentlyTitle
            style: SecondaryButtonStyle {
                labelColor: Theme.light.danger
                labelHoverColor: Theme.light.danger
                borderColor: Theme.opacity(Theme.light.danger, 0.42)
                borderHoverColor: Theme.light.danger
                fillHoverColor: Theme.opacity(Theme.light.danger, 0.08)
            }
            onClicked: library.deletePending(true)
        }
        BrivelButton {
            objectName: "cancelDeletionButton"
            text: BrivelL10n.tr("library.cancel", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: library.dismissDeletion()
        }
    }
    LibraryDialog {
        id: errorDialog
        objectName: "errorDialog"
        visible: library.errorMessage !== ""
        title: library.errorTitle
        message: library.errorMessage
        onClosed: library.dismissError()

        BrivelButton {
            objectName: "errorOkButton"
            text: BrivelL10n.tr("library.ok", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: library.dismissError()
        }
    }
}
