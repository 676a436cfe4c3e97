import QtQuick
import QtQuick.Layouts
import Brivel

// The cursor section: show the cursor and, while it shows, its size, click highlights and the
// automatic zooms at recorded clicks (off, with a note, when no click was recorded).
// All logic is CursorSectionModel's.
InspectorSection {
    id: section

    required property EditorViewModel editor
    readonly property CursorSectionModel model: cursorModel

    title: BrivelL10n.tr("effects.cursor", BrivelL10n.language)
    icon: "cursorarrow"

    CursorSectionModel {
        id: cursorModel
        editor: section.editor
    }

    BrivelToggle {
        objectName: "showCursorToggle"
        Layout.fillWidth: true
        text: BrivelL10n.tr("effects.showCursor", BrivelL10n.language)
        checked: cursorModel.showCursor
        onToggled: cursorModel.setShowCursor(checked)
    }

    ColumnLayout {
        objectName: "cursorRows"
        visible: cursorModel.showCursor
        Layout.fillWidth: true
        spacing: Theme.spacing.sm

        InspectorSliderRow {
            objectName: "cursorSize"
            title: BrivelL10n.tr("effects.size", BrivelL10n.language)
            from: 0.5
            to: 2.5
            step: 0.1
            value: cursorModel.size
            valueText: cursorModel.sizeText
            onMoved: value => cursorModel.setSize(value)
        }
        BrivelToggle {
            objectName: "clickHighlightToggle"
            Layout.fillWidth: true
            text: BrivelL10n.tr("effects.clickHighlight", BrivelL10n.language)
            checked: cursorModel.clickHighlight
            onToggled: cursorModel.setClickHighlight(checked)
        }
        Separator {}
        BrivelToggle {
            id: autoZoom
            objectName: "autoZoomToggle"
            Layout.fillWidth: true
            enabled: cursorModel.hasRecordedClicks
            text: BrivelL10n.tr("effects.autoZoomOnClicks", BrivelL10n.language)
            Accessible.description: BrivelL10n.tr("effects.autoZoomDescription", BrivelL10n.language)
            checked: cursorModel.autoZoomOnClicks
            onToggled: cursorModel.setAutoZoomOnClicks(checked)

            BrivelToolTip {
                text: BrivelL10n.tr(cursorModel.hasRecordedClicks ? "effects.autoZoomDescription"
                                                                   : "effects.noRecordedClicks",
                                    BrivelL10n.language)
                visible: autoZoomHover.hovered
            }
            HoverHandler { id: autoZoomHover }
        }
        InspectorNote {
            Layout.topMargin: -4
            text: BrivelL10n.tr("effects.autoZoomDescription", BrivelL10n.language)
        }
        InspectorNote {
            objectName: "cursorNoClicks"
            visible: !cursorModel.hasRecordedClicks
            text: BrivelL10n.tr("effects.noRecordedClicks", BrivelL10n.language)
        }
    }
}
