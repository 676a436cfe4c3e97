import QtQuick
import QtQuick.Templates as T
import Brivel

// "← Back to Library" at the left of the bar over an open project (also while it opens).
BrivelAbstractButton {
    id: back

    focusRingRadius: 4
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 4
    text: "← " + BrivelL10n.tr("editor.backToLibrary", BrivelL10n.language)
    Accessible.name: BrivelL10n.tr("editor.backToLibrary", BrivelL10n.language)
    contentItem: BrivelText {
        text: back.text
        size: 13
        weight: Font.Medium
        color: Theme.light.textPrimary
        opacity: back.hovered ? 1 : 0.85
    }
    background: Rectangle {
        color: "transparent"
        radius: 4
    }
    BrivelCursorModifier {}
}
