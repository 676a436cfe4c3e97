import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// One row of the sidebar: a symbol and a title; highlighted while its screen is shown.
BrivelAbstractButton {
    id: row

    property string symbol: ""
    property bool active: false
    // Navigation rows keep the primary text colour when active; footer rows turn dark accent.
    property bool navigation: false

    focusRingRadius: Theme.radius.control
    Layout.fillWidth: true
    implicitHeight: content.implicitHeight + (navigation ? 16 : 20)
    leftPadding: 8
    rightPadding: 8

    Accessible.selected: navigation && active

    background: Rectangle {
        radius: Theme.radius.control
        color: row.active ? Theme.light.accentSoft
                          : (row.hovered || row.pressed ? Theme.opacity(Theme.light.textPrimary, 0.05) : "transparent")
    }
    contentItem: RowLayout {
        id: content
        spacing: Theme.spacing.sm
        readonly property color tint: row.navigation || !row.active
                                      ? (row.navigation ? Theme.light.textPrimary : Theme.light.textSecondary)
                                      : Theme.light.accentDark
        BrivelSymbol {
            Layout.preferredWidth: 16
            name: row.symbol
            size: 13
            weight: Font.Medium
            color: content.tint
        }
        BrivelText {
            Layout.fillWidth: true
            text: row.text
            size: 13
            weight: Font.Medium
            color: content.tint
            elide: Text.ElideRight
        }
    }

    BrivelCursorModifier {}
}
