import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The page that walks a new user through the permissions recording needs: screen recording
// (required), camera and microphone (optional), each a card that asks for it or shows it granted;
// a switch to recording the camera alone; a close button (Escape too).
FocusScope {
    id: page

    required property OnboardingViewModel viewModel

    signal closeRequested()
    signal cameraOnlyRequested()

    readonly property var cards: [
        { kind: "screen", title: "permissions.screen", subtitle: "permissions.screenReason", requirement: "permissions.required" },
        { kind: "camera", title: "launcher.camera", subtitle: "permissions.cameraReason", requirement: "permissions.optional" },
        { kind: "microphone", title: "launcher.microphone", subtitle: "permissions.microphoneReason", requirement: "permissions.optional" }
    ]

    function handleTap(kind) {
        if (kind === "camera" || kind === "microphone") {
            page.viewModel.request(kind)
        } else if (kind === "screen") {
            // Screen recording cannot be granted from here: ask when undecided, then show how.
            if (page.viewModel.states["screen"] === "notDetermined")
                page.viewModel.request("screen")
            page.viewModel.openSettings("screen")
        } else {
            page.viewModel.openSettings(kind)
        }
    }

    focus: true
    Keys.onEscapePressed: page.closeRequested()

    Rectangle {
        anchors.fill: parent
        color: Theme.light.background
    }

    // Before the page in the item tree, so that Tab reaches it first as the eye does; drawn above it.
    BrivelButton {
        objectName: "closeOnboardingButton"
        x: 14
        y: 14
        z: 1
        symbol: "xmark"
        Accessible.name: BrivelL10n.tr("launcher.close", BrivelL10n.language)
        style: CircularSecondaryButtonStyle { diameter: 32 }
        onClicked: page.closeRequested()
        BrivelToolTip {
            text: BrivelL10n.tr("launcher.close", BrivelL10n.language)
            visible: parent.hovered
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(520, page.width)
            x: (page.width - width) / 2
            height: Math.max(implicitHeight, page.height)
            spacing: 0

            Item { Layout.fillHeight: true; Layout.minimumHeight: 28 }
            AppMark {
                size: 64
                Layout.alignment: Qt.AlignHCenter
            }
            BrivelText {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                text: BrivelL10n.tr("permissions.title", BrivelL10n.language)
                size: 17
                weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            BrivelText {
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                text: BrivelL10n.tr("permissions.subtitle", BrivelL10n.language)
                size: 12
                color: Theme.light.textMuted
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 28
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 10
                Repeater {
                    model: page.cards
                    delegate: BrivelAbstractButton {
                        id: card
                        required property var modelData
                        required property int index
                        readonly property string state: page.viewModel.states[modelData.kind] || "notDetermined"
                        readonly property bool granted: state === "granted"
                        objectName: "permissionCard_" + modelData.kind
                        Layout.fillWidth: true
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        implicitHeight: implicitContentHeight + topPadding + bottomPadding
                        enabled: !granted
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        padding: 12
                        leftPadding: 14
                        rightPadding: 14
                        text: BrivelL10n.tr(modelData.title, BrivelL10n.language)
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.description: BrivelL10n.tr(granted ? "settings.on" : "permissions.allow", BrivelL10n.language)
                        onClicked: page.handleTap(modelData.kind)
                        background: Rectangle {
                            radius: Theme.radius.card
                            color: Theme.light.surface
                            border.width: card.visualFocus ? 2 : 1
                            border.color: card.hovered && !card.granted ? Theme.opacity(Theme.light.accent, 0.4) : Theme.light.line
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            Rectangle {
                                implicitWidth: 36
                                implicitHeight: 36
                                radius: Theme.radius.control
                                color: Theme.light.sunken
                                BrivelText {
                                    anchors.centerIn: parent
                                    text: card.index + 1
                                    size: 13
                                    weight: Font.DemiBold
                                    monospaced: true
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 0
                                spacing: 1
                                BrivelText {
                                    Layout.fillWidth: true
                                    text: card.text
                                    size: 13
                                    weight: Font.DemiBold
                                    elide: Text.ElideRight
                                }
                                BrivelText {
                                    Layout.fillWidth: true
                                    text: BrivelL10n.tr(card.modelData.requirement, BrivelL10n.language) + " \u00B7 " +
                                          BrivelL10n.tr(card.modelData.subtitle, BrivelL10n.language)
                                    size: 11.5
                                    color: Theme.light.textMuted
                                    wrapMode: Text.Wrap
                                }
                            }
                            Item { Layout.minimumWidth: 8 }
                            Rectangle {
                                visible: card.granted
                                implicitWidth: 22
                                implicitHeight: 22
                                radius: 11
                                color: Theme.light.ok
                                BrivelSymbol {
                                    anchors.centerIn: parent
                                    name: "checkmark"
                                    size: 11
                                    weight: Font.Bold
                                    color: "white"
                                }
                            }
                            Rectangle {
                                visible: !card.granted
                                implicitWidth: allowText.implicitWidth + 2 * Theme.spacing.row
                                implicitHeight: 32
                                radius: Theme.radius.control
                                color: Theme.light.sunken
                                BrivelText {
                                    id: allowText
                                    anchors.centerIn: parent
                                    text: BrivelL10n.tr("permissions.allow", BrivelL10n.language)
                                    size: 12
                                    weight: Font.DemiBold
                                }
                            }
                        }
                        BrivelCursorModifier {}
                    }
                }
            }
            BrivelButton {
                objectName: "cameraOnlyButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 14
                Layout.fillWidth: false
                text: BrivelL10n.tr("permissions.cameraOnlyInstead", BrivelL10n.language)
                style: LauncherSecondaryButtonStyle {}
                onClicked: page.cameraOnlyRequested()
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: 20 }
        }
    }
}
