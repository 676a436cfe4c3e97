import QtQuick
import QtQuick.Layouts
import Brivel

// The banner of an element-picking session: the title with the number of picked elements, clear,
// cancel and done, and a hint that also says why the last click picked nothing.
Rectangle {
    id: banner

    required property ElementPrivacyController controller

    function focusFirstControl() {
        clearButton.forceActiveFocus(Qt.TabFocusReason)
    }

    // The window that shows the banner asks through its link for the keyboard on the first control.
    property PanelLink link: null

    Connections {
        target: banner.link
        function onFirstControlFocusRequested() { banner.focusFirstControl() }
    }

    implicitWidth: 690
    implicitHeight: 92
    radius: 14
    color: Theme.light.surface
    border.width: 1
    border.color: Theme.light.line

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            BrivelText {
                text: BrivelL10n.tr("privacy.title", BrivelL10n.language)
                size: 15
                weight: Font.DemiBold
            }
            BrivelText {
                objectName: "bannerCount"
                text: "· " + banner.controller.count
                size: 15
                weight: Font.DemiBold
                color: Theme.accent
                Accessible.name: BrivelL10n.tr("privacy.selectedElements", BrivelL10n.language) + ": " + banner.controller.count
            }
            Item { Layout.fillWidth: true }
            BrivelButton {
                id: clearButton
                objectName: "bannerClear"
                text: BrivelL10n.tr("privacy.clearElements", BrivelL10n.language)
                style: BrivelButtonStyle {
                    fontSize: 13
                    fontWeight: Font.Medium
                    horizontalPadding: 10
                    minHeight: 30
                    radius: Theme.radius.control
                    labelColor: Theme.light.textSecondary
                    labelHoverColor: Theme.light.accentDark
                    fillHoverColor: Theme.light.accentSoft
                }
                KeyNavigation.tab: cancelButton
                onClicked: banner.controller.clear()
            }
            BrivelButton {
                id: cancelButton
                objectName: "bannerCancel"
                text: BrivelL10n.tr("privacy.cancel", BrivelL10n.language)
                style: CompactButtonStyle {}
                KeyNavigation.tab: doneButton
                onClicked: banner.controller.cancel()
            }
            BrivelButton {
                id: doneButton
                objectName: "bannerDone"
                text: BrivelL10n.tr("privacy.doneElements", BrivelL10n.language)
                style: CompactButtonStyle {
                    labelColor: "white"
                    labelHoverColor: "white"
                    fillColor: Theme.accent
                    fillHoverColor: Theme.opacity(Theme.accent, 0.86)
                    borderColor: "transparent"
                    borderHoverColor: "transparent"
                }
                KeyNavigation.tab: clearButton
                onClicked: banner.controller.done()
            }
        }
        BrivelText {
            objectName: "bannerHint"
            Layout.fillWidth: true
            text: banner.controller.hint
            size: 12
            color: banner.controller.hintIsWarning ? Theme.light.danger : Theme.light.textSecondary
            elide: Text.ElideRight
        }
    }
    Keys.onEscapePressed: banner.controller.cancel()
}
