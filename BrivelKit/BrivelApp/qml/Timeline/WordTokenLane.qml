import QtQuick
import Brivel

// The transcript's words as chips along the edited timeline, painted for the part in view; a
// click moves the playhead to the middle of the word's share of its segment. The keyboard and the
// accessibility bus meet one chip at a time: Tab reaches the lane at the word under the playhead,
// the arrows step through the words, Return or Space (or the press action) seeks to the word.
Item {
    id: lane

    required property TimelineViewModel timeline
    property real viewportX: 0
    property real viewportWidth: width
    readonly property string language: BrivelL10n.language

    // The current word moved while the lane has the keyboard: the view scrolls it into sight.
    signal currentWordMoved(real x, real width)

    height: 20

    WordChips {
        id: chips
        objectName: "wordChips"
        x: lane.viewportX
        width: lane.viewportWidth
        height: parent.height
        timeline: lane.timeline
        viewportX: lane.viewportX
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: chips.currentText !== ""
                         ? BrivelL10n.format("timeline.word", [chips.currentText], lane.language)
                         : BrivelL10n.tr("timeline.words", lane.language)
        Accessible.onPressAction: chips.seekCurrent()
        Keys.onLeftPressed: chips.step(-1)
        Keys.onRightPressed: chips.step(1)
        Keys.onReturnPressed: chips.seekCurrent()
        Keys.onEnterPressed: chips.seekCurrent()
        Keys.onSpacePressed: chips.seekCurrent()
        onActiveFocusChanged: if (activeFocus) chips.startAtPlayhead()
        onCurrentChanged: if (activeFocus && currentIndex >= 0) lane.currentWordMoved(currentContentX, currentWidth)

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: mouse => chips.seekAt(mouse.x)
        }
    }

    // The current word's box, ringed while the lane has the keyboard.
    Item {
        id: currentBox
        visible: chips.activeFocus && chips.currentIndex >= 0
        x: chips.currentContentX
        y: 2
        width: chips.currentWidth
        height: 16

        BrivelFocusRing {
            anchors.fill: parent
            innerRadius: 4
        }
    }
}
