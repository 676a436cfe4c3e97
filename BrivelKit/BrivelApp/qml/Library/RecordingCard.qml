import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// One recording in the library grid: the thumbnail with its duration, recovery badge, selection
// check and delete button; the title (double-click to rename) and the date with the size.
// Holds view state only; every action is a signal that the screen carries out.
// A grid shows many cards at once, so the parts a card rarely shows (its menu, rename field,
// selection check and delete button) are made only while needed: creating each card stays cheap.
Item {
    id: card

    required property url url
    required property string title
    required property string subtitle
    required property string durationText
    required property string recoveryBadge
    required property bool isSelected
    required property string thumbnailSource
    // A package that cannot be opened: marked, with the sentence that says why.
    property bool isDamaged: false
    property string damageText: ""
    property bool isSelecting: false
    property bool isRenaming: false
    readonly property bool isHovering: hover.hovered

    signal openRequested()
    signal renameRequested(string title)
    signal revealRequested()
    signal deleteRequested()
    signal toggleSelectionRequested()
    // The card asks to be the grid's current card, with the keyboard.
    signal currentRequested()

    // The field takes the keyboard however the rename began (F2, a double-click on the title, the
    // menu): the card first becomes the grid's current one with the focus, so that the grid taking
    // the focus gives it to no other card; the card has it back when the rename ends.
    function startRenaming() {
        card.currentRequested()
        card.isRenaming = true
        const field = renameLoader.item
        field.text = card.title
        field.forceActiveFocus(Qt.OtherFocusReason)
        field.selectAll()
    }
    function commitRename() {
        const trimmed = renameLoader.item ? renameLoader.item.text.trim() : ""
        card.endRenaming()
        if (trimmed.length > 0 && trimmed !== card.title)
            card.renameRequested(trimmed)
    }
    function endRenaming() {
        const hadKeyboard = renameLoader.item && renameLoader.item.activeFocus
        card.isRenaming = false
        if (hadKeyboard) card.forceActiveFocus(Qt.OtherFocusReason)
    }
    // The menu at the pointer, or at (x, y) of an item when given.
    function popupMenu(parentItem, x, y) {
        menuLoader.active = true
        if (parentItem)
            menuLoader.item.popup(parentItem, x, y)
        else
            menuLoader.item.popup()
    }

    implicitHeight: column.implicitHeight

    Accessible.role: Accessible.ListItem
    Accessible.name: card.title
    Accessible.description: card.isDamaged ? card.damageText : card.subtitle
    Accessible.selectable: card.isSelecting
    Accessible.selected: card.isSelected
    // A screen reader opens the card (or, while selecting, ticks it) as Return does.
    Accessible.onPressAction: card.isSelecting ? card.toggleSelectionRequested() : card.openRequested()

    HoverHandler { id: hover }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: card.popupMenu()
    }

    ColumnLayout {
        id: column
        objectName: "cardContent"
        width: parent.width
        spacing: Theme.spacing.sm
        // The hover dims the content, not the card, whose own opacity the grid's entrance animates.
        opacity: card.isHovering ? 0.94 : 1
        Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }

        // Thumbnail box, width : height = 1.6
        Item {
            id: box
            objectName: "thumbnailBox"
            Layout.fillWidth: true
            Layout.preferredHeight: width / 1.6

            Item {
                id: clipped
                anchors.fill: parent
                clip: true

                Rectangle {
                    anchors.fill: parent
                    color: Theme.light.surface
                }
                Image {
                    id: picture
                    objectName: "thumbnail"
                    anchors.fill: parent
                    asynchronous: true
                    cache: false
                    source: card.thumbnailSource
                    fillMode: Image.PreserveAspectCrop
                    smooth: true
                    Accessible.ignored: true
                }
                BrivelSymbol {
                    objectName: "placeholder"
                    anchors.centerIn: parent
                    visible: !card.isDamaged && (picture.status !== Image.Ready || picture.implicitWidth <= 1)
                    name: "video"
                    size: 24
                    color: Theme.light.textSecondary
                }
                // The sentence sits on a plate of its own: the package's picture, when it still
                // has one, may be as dark as the text.
                Rectangle {
                    anchors.centerIn: damageLabel
                    width: damageLabel.width + 2 * Theme.spacing.sm
                    height: damageLabel.height + 2 * Theme.spacing.sm
                    visible: card.isDamaged
                    radius: 8
                    color: Theme.opacity(Theme.light.surface, 0.94)
                }
                BrivelText {
                    id: damageLabel
                    objectName: "damageText"
                    anchors.centerIn: parent
                    width: parent.width - 44
                    visible: card.isDamaged
                    text: card.damageText
                    size: 12
                    color: Theme.light.danger
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight
                }
                // Duration in the bottom-right corner over a gradient that darkens the lower half.
                Rectangle {
                    anchors.fill: parent
                    visible: card.durationText !== ""
                    gradient: Gradient {
                        GradientStop { position: 0.5; color: "transparent" }
                        GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.52) }
                    }
                }
                BrivelText {
                    objectName: "duration"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    visible: card.durationText !== ""
                    text: card.durationText
                    size: 11
                    weight: Font.Medium
                    monospaced: true
                    color: "white"
                }
                // The rounded corners: a band of the page's colour whose inner edge is the box's
                // rounded outline covers the square corners of what lies below. (A layer with a
                // mask costs every card an offscreen pass, and a grid draws many cards at once.)
                Rectangle {
                    readonly property real band: Math.ceil(Theme.radius.card * 0.5)
                    anchors.fill: parent
                    anchors.margins: -band
                    radius: Theme.radius.card + band
                    antialiasing: true
                    color: "transparent"
                    border.width: band
                    border.color: Theme.light.background
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: Theme.radius.card
                antialiasing: true
                color: "transparent"
                border.width: 1
                border.color: Theme.light.line
            }

            TapHandler {
                onTapped: card.isSelecting ? card.toggleSelectionRequested() : card.openRequested()
            }
            BrivelCursorModifier {}

            // Recovery (or damage) badge, top left; beside the selection check in selection
            // mode, so that the check never hides it.
            Rectangle {
                objectName: "badge"
                x: card.isSelecting ? 7 + 30 + 6 : 7
                y: 7 + (card.isSelecting ? (30 - height) / 2 : 0)
                visible: badgeText.text !== ""
                width: badgeText.implicitWidth + 14
                height: badgeText.implicitHeight + 8
                radius: height / 2
                color: card.isDamaged ? Theme.light.danger : Qt.rgba(1, 1, 1, 0.92)
                BrivelText {
                    id: badgeText
                    objectName: "badgeText"
                    anchors.centerIn: parent
                    text: card.isDamaged ? BrivelL10n.tr("library.damaged", BrivelL10n.language) : card.recoveryBadge
                    size: 10
                    weight: Font.DemiBold
                    color: card.isDamaged ? "white" : Theme.light.textPrimary
                }
            }
            // Selection check, top left. The keyboard ticks the grid's current card with Space: a
            // check of each card in the Tab order would walk through every card, those scrolled
            // out of sight too.
            Loader {
                x: 7
                y: 7
                active: card.isSelecting
                sourceComponent: BrivelAbstractButton {
                    objectName: "selectionCheck"
                    width: 30
                    height: 30
                    focusPolicy: Qt.NoFocus
                    accessibleRole: Accessible.CheckBox
                    Accessible.name: card.title
                    Accessible.checkable: true
                    accessibleChecked: card.isSelected
                    background: Rectangle {
                        radius: 15
                        color: Theme.opacity(Theme.light.surface, 0.94)
                    }
                    contentItem: Item {
                        BrivelSymbol {
                            anchors.centerIn: parent
                            name: card.isSelected ? "checkmark.circle.fill" : "circle"
                            size: 19
                            weight: Font.DemiBold
                            color: card.isSelected ? Theme.accent : Theme.light.textMuted
                        }
                    }
                    onClicked: card.toggleSelectionRequested()
                    BrivelCursorModifier {}
                }
            }
            // Delete, top right, while the pointer is over the card (or it has the focus).
            Loader {
                id: deleteLoader
                // Kept by the button itself: read from `item`, the loader's own product, the
                // binding would depend on what it makes.
                property bool buttonHasFocus: false
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 7
                active: (card.isHovering || buttonHasFocus) && !card.isSelecting
                onActiveChanged: if (!active) buttonHasFocus = false
                sourceComponent: BrivelButton {
                    id: deleteButton
                    objectName: "deleteButton"
                    onActiveFocusChanged: deleteLoader.buttonHasFocus = activeFocus
                    symbol: "trash"
                    Accessible.name: BrivelL10n.tr("library.deleteRecording", BrivelL10n.language)
                    style: DestructiveIconButtonStyle {}
                    onClicked: card.deleteRequested()
                    BrivelToolTip {
                        text: BrivelL10n.tr("library.deleteRecording", BrivelL10n.language)
                        visible: deleteButton.hovered
                    }
                }
            }
        }

        // Title: text, or the rename field.
        Item {
            Layout.fillWidth: true
            // The rename field is as tall as the title: the row keeps its height while renaming.
            implicitHeight: titleText.implicitHeight

            BrivelText {
                id: titleText
                objectName: "title"
                anchors.fill: parent
                visible: !card.isRenaming
                text: card.title
                size: 13
                weight: Font.Medium
                elide: Text.ElideRight
                TapHandler {
                    onDoubleTapped: card.startRenaming()
                }
            }
            Loader {
                id: renameLoader
                anchors.fill: parent
                active: card.isRenaming
                sourceComponent: T.TextField {
                    id: renameField
                    objectName: "renameField"
                    placeholderText: BrivelL10n.tr("library.name", BrivelL10n.language)
                    placeholderTextColor: Theme.light.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: Theme.light.textPrimary
                    selectByMouse: true
                    padding: 0
                    Accessible.name: BrivelL10n.tr("library.name", BrivelL10n.language)
                    Keys.onReturnPressed: card.commitRename()
                    Keys.onEnterPressed: card.commitRename()
                    Keys.onEscapePressed: card.endRenaming()

                    // The bare text field draws no placeholder of its own.
                    BrivelText {
                        width: parent.width
                        anchors.verticalCenter: parent.verticalCenter
                        visible: renameField.text === "" && renameField.preeditText === ""
                        text: renameField.placeholderText
                        size: 13
                        weight: Font.Medium
                        color: renameField.placeholderTextColor
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                }
            }
        }
        BrivelText {
            objectName: "subtitle"
            Layout.fillWidth: true
            text: card.subtitle
            size: 11
            color: Theme.light.textSecondary
            elide: Text.ElideRight
        }
    }

    Loader {
        id: menuLoader
        active: false
        sourceComponent: LibraryContextMenu {
            onOpenChosen: card.openRequested()
            onRenameChosen: card.startRenaming()
            onRevealChosen: card.revealRequested()
            onTrashChosen: card.deleteRequested()
        }
    }

    Keys.onReturnPressed: card.isSelecting ? card.toggleSelectionRequested() : card.openRequested()
    Keys.onSpacePressed: card.toggleSelectionRequested()
    Keys.onDeletePressed: card.deleteRequested()
    Keys.onMenuPressed: card.popupMenu(card, 0, box.height)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F2) {
            card.startRenaming()
            event.accepted = true
        }
    }
}
