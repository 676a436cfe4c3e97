import QtQuick
import QtQuick.Layouts
import Brivel

// The bar of the selection mode: how many are selected, select all or clear, delete.
RowLayout {
    id: bar

    property int selectedCount: 0
    property int totalCount: 0
    // The localized "n selected" text.
    property string countText: ""

    signal selectAll()
    signal clear()
    signal deleteSelected()

    spacing: Theme.spacing.sm

    BrivelText {
        objectName: "selectedCount"
        text: bar.countText
        size: 12
        weight: Font.DemiBold
    }
    BrivelButton {
        objectName: "selectAllButton"
        readonly property bool clears: bar.selectedCount === bar.totalCount
        text: BrivelL10n.tr(clears ? "library.clearSelection" : "library.selectAll", BrivelL10n.language)
        style: CompactButtonStyle {}
        onClicked: clears ? bar.clear() : bar.selectAll()
    }
    Item { Layout.fillWidth: true }
    BrivelButton {
        objectName: "deleteSelectedButton"
        enabled: bar.selectedCount > 0
        text: BrivelL10n.tr("library.deleteSelected", BrivelL10n.language)
        symbol: "trash"
        Layout.fillWidth: false
        style: PrimaryButtonStyle { tint: Theme.light.danger; keepsLabelWidth: true }
        onClicked: bar.deleteSelected()
    }
}
