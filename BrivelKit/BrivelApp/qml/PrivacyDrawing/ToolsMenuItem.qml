import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// One tool row of the drawing-tools menu: symbol, title, an optional subtitle and, at the right,
// the tool's letter or the number of hidden areas.
BrivelAbstractButton {
    id: item

    required property var row
    required property string language

    objectName: "toolsMenuRow_" + row.toolIndex
    implicitHeight: Math.max(row.subtitleKey !== "" ? 40 : 32, content.implicitHeight + 8)
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    activeFocusOnTab: true
    accessibleRole: Accessible.MenuItem
    Accessible.name: title.text
    Accessible.description: subtitle.visible ? subtitle.text : ""
    Accessible.checkable: true
    accessibleChecked: row.selected

    background: Rectangle {
        radius: 9
        color: item.row.selected ? Theme.light.accentSoft : (item.hovered ? Theme.light.controlFill : "transparent")
        border.width: item.activeFocus ? 2 : 0
        border.color: Theme.light.accent
    }
    contentItem: RowLayout {
        id: content
        spacing: 10
        BrivelSymbol {
            Layout.leftMargin: 8
            Layout.preferredWidth: 22
            name: item.row.symbol
            size: 13
            weight: Font.DemiBold
            color: item.row.selected ? Theme.light.accent : Theme.light.textPrimary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            BrivelText {
                id: title
                Layout.fillWidth: true
                text: BrivelL10n.tr(item.row.titleKey, item.language)
                size: 13
                weight: Font.Medium
                color: Theme.light.textPrimary
                elide: Text.ElideRight
            }
            BrivelText {
                id: subtitle
                Layout.fillWidth: true
                visible: item.row.subtitleKey !== ""
                text: visible ? BrivelL10n.tr(item.row.subtitleKey, item.language) : ""
                size: 11
                color: Theme.light.textMuted
                wrapMode: Text.Wrap
            }
        }
        Rectangle {
            objectName: "toolsMenuTrailing"
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            implicitWidth: Math.max(20, trailing.implicitWidth + 12)
            implicitHeight: 18
            radius: 5
            color: Theme.light.controlFill
            BrivelText {
                id: trailing
                anchors.centerIn: parent
                text: item.row.trailing
                size: 11
                weight: Font.DemiBold
                color: Theme.light.textMuted
            }
        }
    }
}
