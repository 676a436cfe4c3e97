import QtQuick
import QtQuick.Layouts
import Brivel

// The consent panel for the usage statistics: the explanation, then Allow / Don't allow while the
// user has not decided, or a switch once they have; and the privacy policy link.
ColumnLayout {
    id: panel

    property UsageMeasurement measurement: null
    readonly property var consent: measurement ? measurement.consent : undefined
    readonly property bool undecided: consent === undefined || consent === null

    spacing: 8

    BrivelText {
        Layout.fillWidth: true
        text: BrivelL10n.tr("measurement.title", BrivelL10n.language)
        size: 13
        weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    BrivelText {
        Layout.fillWidth: true
        text: BrivelL10n.tr("measurement.description", BrivelL10n.language)
        size: 12
        color: Theme.light.textMuted
        wrapMode: Text.Wrap
    }
    RowLayout {
        visible: panel.undecided
        spacing: Theme.spacing.sm
        BrivelButton {
            objectName: "allowMeasurementButton"
            text: BrivelL10n.tr("measurement.allow", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            Layout.fillWidth: false
            onClicked: panel.measurement.setConsent(true)
        }
        BrivelButton {
            objectName: "declineMeasurementButton"
            text: BrivelL10n.tr("measurement.decline", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            Layout.fillWidth: false
            onClicked: panel.measurement.setConsent(false)
        }
    }
    BrivelToggle {
        objectName: "measurementToggle"
        Layout.fillWidth: true
        visible: !panel.undecided
        text: BrivelL10n.tr("measurement.toggle", BrivelL10n.language)
        checked: panel.consent === true
        onToggled: panel.measurement.setConsent(checked)
    }
    LinkButton {
        objectName: "privacyLink"
        text: BrivelL10n.tr("measurement.privacy", BrivelL10n.language)
        url: "https://brivel.app/privacy"
        fontSize: 11
        linkColor: Theme.accent
    }
}
