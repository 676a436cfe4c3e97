import QtQuick
import Brivel

// The transcript's words as chips along the edited timeline; a click moves the playhead to the
// middle of the word's share of its segment.
Item {
    id: lane

    required property TimelineViewModel timeline
    readonly property string language: BrivelL10n.language

    height: 20
    clip: true

    Repeater {
        model: lane.timeline.wordChips
        delegate: Rectangle {
            id: chip
            required property var modelData
            x: modelData.x
            y: 2
            width: modelData.width
            height: 16
            radius: 4
            color: Theme.light.surface
            border.color: Theme.light.line
            border.width: 1
            clip: true
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: BrivelL10n.format("timeline.word", [modelData.text], lane.language)
            Accessible.onPressAction: lane.timeline.seekWord(modelData.seek)
            Keys.onReturnPressed: lane.timeline.seekWord(modelData.seek)

            BrivelText {
                anchors.fill: parent
                anchors.leftMargin: 3
                anchors.rightMargin: 3
                text: chip.modelData.text
                size: 9
                weight: Font.Medium
                elide: Text.ElideRight
            }
            TapHandler {
                onTapped: lane.timeline.seekWord(chip.modelData.seek)
            }
            BrivelCursorModifier {}
        }
    }
}
