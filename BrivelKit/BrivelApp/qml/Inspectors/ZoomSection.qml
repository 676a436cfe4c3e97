import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The zoom tool's section: the zoom regions (a row selects, the bin deletes), the selected
// region's sliders, the add and zoom-at-clicks buttons (or the hint while the next click on the
// preview places a zoom), the result of the last zoom-at-clicks press and, without recorded
// clicks, why that button is off. All logic is ZoomSectionModel's.
InspectorSection {
    id: section

    required property EditorViewModel editor
    readonly property ZoomSectionModel model: zoomModel

    title: BrivelL10n.tr("effects.zoom", BrivelL10n.language)
    icon: "plus.magnifyingglass"

    ZoomSectionModel {
        id: zoomModel
        editor: section.editor
    }

    Repeater {
        model: zoomModel.regions

        Rectangle {
            id: regionRow

            required property var modelData
            required property int index

            objectName: "zoomRow" + index
            Layout.fillWidth: true
            implicitHeight: 40
            radius: 10
            color: modelData.selected ? Theme.light.accentSoft : Theme.light.background

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10

                BrivelAbstractButton {
                    id: timeButton
                    objectName: "zoomTime" + regionRow.index
                    focusPolicy: Qt.StrongFocus
                    padding: 0
                    implicitWidth: timeLabel.implicitWidth
                    implicitHeight: 30
                    Accessible.role: Accessible.Button
                    Accessible.name: regionRow.modelData.label
                    Accessible.selectable: true
                    Accessible.selected: regionRow.modelData.selected
                    contentItem: BrivelText {
                        id: timeLabel
                        text: regionRow.modelData.label
                        size: 13
                        monospaced: true
                        weight: regionRow.modelData.selected ? Font.DemiBold : Font.Normal
                        color: regionRow.modelData.selected ? Theme.light.accent : Theme.light.textPrimary
                    }
                    onClicked: zoomModel.toggleSelection(regionRow.modelData.id)
                    BrivelCursorModifier {}
                }
                Item { Layout.fillWidth: true }
                BrivelButton {
                    objectName: "zoomDelete" + regionRow.index
                    style: DestructiveIconButtonStyle {}
                    symbol: "trash.fill"
                    Accessible.name: BrivelL10n.tr("effects.deleteZoom", BrivelL10n.language)
                    onClicked: zoomModel.deleteRegion(regionRow.modelData.id)
                }
            }
        }
    }

    ColumnLayout {
        id: sliders
        objectName: "selectedZoomControls"
        readonly property real titleWidth: Math.max(startRow.implicitTitleWidth, durationRow.implicitTitleWidth,
                                                    factorRow.implicitTitleWidth, easeInRow.implicitTitleWidth,
                                                    easeOutRow.implicitTitleWidth)
        visible: zoomModel.hasSelection
        Layout.fillWidth: true
        Layout.leftMargin: 8
        spacing: 6

        InspectorSliderRow {
            id: startRow
            objectName: "zoomStart"
            titleWidth: sliders.titleWidth
            title: BrivelL10n.tr("effects.start", BrivelL10n.language)
            from: 0
            to: zoomModel.startMaximum
            step: 0.1
            value: zoomModel.start
            valueText: zoomModel.startText
            valueWidth: 52
            onMoved: value => zoomModel.setStart(value)
        }
        InspectorSliderRow {
            id: durationRow
            objectName: "zoomDuration"
            titleWidth: sliders.titleWidth
            title: BrivelL10n.tr("effects.duration", BrivelL10n.language)
            from: 0.5
            to: 10
            step: 0.1
            value: zoomModel.duration
            valueText: zoomModel.durationText
            valueWidth: 52
            onMoved: value => zoomModel.setDuration(value)
        }
        InspectorSliderRow {
            id: factorRow
            objectName: "zoomFactor"
            titleWidth: sliders.titleWidth
            title: BrivelL10n.tr("effects.zoom", BrivelL10n.language)
            from: 1.2
            to: 4
            step: 0.1
            value: zoomModel.zoom
            valueText: zoomModel.zoomText
            onMoved: value => zoomModel.setZoom(value)
        }
        InspectorSliderRow {
            id: easeInRow
            objectName: "zoomEaseIn"
            titleWidth: sliders.titleWidth
            title: BrivelL10n.tr("effects.easeIn", BrivelL10n.language)
            from: 0
            to: 1
            step: 0.1
            value: zoomModel.easeIn
            onMoved: value => zoomModel.setEaseIn(value)
        }
        InspectorSliderRow {
            id: easeOutRow
            objectName: "zoomEaseOut"
            titleWidth: sliders.titleWidth
            title: BrivelL10n.tr("effects.easeOut", BrivelL10n.language)
            from: 0
            to: 1
            step: 0.1
            value: zoomModel.easeOut
            onMoved: value => zoomModel.setEaseOut(value)
        }
    }

    InspectorNote {
        objectName: "setFocusPointHint"
        visible: zoomModel.isCreatingZoom
        text: BrivelL10n.tr("effects.setFocusPoint", BrivelL10n.language)
        size: 12
        color: Theme.light.textSecondary
    }

    ColumnLayout {
        visible: !zoomModel.isCreatingZoom
        Layout.alignment: Qt.AlignHCenter
        spacing: 8

        BrivelButton {
            objectName: "addZoomButton"
            Layout.alignment: Qt.AlignHCenter
            style: PrimaryButtonStyle { tint: Theme.accent }
            symbol: "plus"
            text: BrivelL10n.tr("effects.addZoom", BrivelL10n.language)
            onClicked: zoomModel.addZoom()
        }
        BrivelButton {
            id: byClicks
            objectName: "byClicksButton"
            Layout.alignment: Qt.AlignHCenter
            style: TonalButtonStyle {}
            symbol: "cursorarrow.click"
            enabled: zoomModel.hasRecordedClicks
            text: BrivelL10n.tr("effects.byClicks", BrivelL10n.language)
            Accessible.description: byClicksTip.text
            onClicked: zoomModel.addZoomsForClicks()

            BrivelToolTip {
                id: byClicksTip
                text: BrivelL10n.tr(zoomModel.hasRecordedClicks ? "effects.byClicks" : "effects.noRecordedClicks",
                                    BrivelL10n.language)
                visible: byClicksHover.hovered
            }
            // The tip also shows over the disabled button, where the button's own hover does not.
            HoverHandler { id: byClicksHover; enabled: true }
        }
    }

    InspectorNote {
        objectName: "automationMessage"
        visible: text !== ""
        text: { BrivelL10n.language; return zoomModel.automationMessage }
        size: 12
        color: Theme.light.textSecondary
    }
    InspectorNote {
        objectName: "noRecordedClicks"
        visible: !zoomModel.hasRecordedClicks
        text: BrivelL10n.tr("effects.noRecordedClicks", BrivelL10n.language)
        size: 12
        color: Theme.light.textSecondary
    }
}
