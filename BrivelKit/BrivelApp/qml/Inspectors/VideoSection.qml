import QtQuick
import QtQuick.Layouts
import Brivel

// The video frame section: padding around the screen video and the radius of its corners.
// All logic is VideoSectionModel's.
InspectorSection {
    id: section

    required property EditorViewModel editor
    readonly property VideoSectionModel model: videoModel

    title: BrivelL10n.tr("effects.video", BrivelL10n.language)
    icon: "rectangle.dashed"

    VideoSectionModel {
        id: videoModel
        editor: section.editor
    }

    InspectorSliderRow {
        id: paddingRow
        objectName: "paddingRow"
        titleWidth: Math.max(implicitTitleWidth, radiusRow.implicitTitleWidth)
        title: BrivelL10n.tr("effects.padding", BrivelL10n.language)
        from: 0
        to: 100
        step: 4
        value: videoModel.padding
        valueText: videoModel.paddingText
        onMoved: value => videoModel.setPadding(value)
    }
    InspectorSliderRow {
        id: radiusRow
        objectName: "cornerRadiusRow"
        titleWidth: paddingRow.titleWidth
        title: BrivelL10n.tr("effects.cornerRadius", BrivelL10n.language)
        from: 0
        to: 48
        step: 2
        value: videoModel.cornerRadius
        valueText: videoModel.cornerRadiusText
        onMoved: value => videoModel.setCornerRadius(value)
    }
}
