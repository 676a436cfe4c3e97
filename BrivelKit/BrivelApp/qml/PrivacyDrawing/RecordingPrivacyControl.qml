import QtQuick
import QtQuick.Layouts
import Brivel

// The launcher's entry to hiding interface elements: starts picking and, once elements are picked,
// says how many.
ColumnLayout {
    id: control

    required property RecorderViewModel recorder

    spacing: Theme.spacing.sm

    BrivelButton {
        objectName: "pickElementsButton"
        symbol: "cursorarrow.click"
        text: BrivelL10n.tr("privacy.pickElements", BrivelL10n.language)
        style: BrivelButtonStyle {
            fontSize: 13
            fontWeight: Font.DemiBold
            minHeight: 28
            labelColor: Theme.light.textPrimary
            labelHoverColor: Theme.light.accentDark
        }
        Accessible.name: control.recorder.privateElementCount > 0
                         ? text + ", " + BrivelL10n.tr("privacy.selectedElements", BrivelL10n.language) + ": "
                           + control.recorder.privateElementCount
                         : text
        onClicked: control.recorder.choosePrivacyElements()
    }
    BrivelText {
        objectName: "selectedElementsLabel"
        visible: control.recorder.privateElementCount > 0
        text: BrivelL10n.tr("privacy.selectedElements", BrivelL10n.language) + ": " + control.recorder.privateElementCount
        size: 12
        color: Theme.accent
    }
}
