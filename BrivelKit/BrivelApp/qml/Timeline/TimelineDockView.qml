import QtQuick
import QtQuick.Layouts
import Brivel

// The transport bar above the timeline, docked under the editor's preview, and the voice-over
// sheet when one is asked for.
// The bar and the timeline are made once the preview's first picture is on screen, a few
// milliseconds at a time: on a busy machine that picture does not wait for them. Their place
// is theirs from the start, so nothing moves when they come.
ColumnLayout {
    id: dockView

    required property EditorWindowModel editorWindow
    readonly property TimelineViewModel timeline: dock.timeline
    readonly property TransportBarViewModel transportBar: dock.transportBar
    readonly property bool pictureShown: editorWindow.player !== null && editorWindow.player.firstPictureShown

    spacing: 0
    implicitHeight: (dock.transportBar ? dock.transportBar.barHeight : 0)
                    + (dock.timeline ? dock.timeline.viewHeight : 0)

    TimelineDock {
        id: dock
        editorWindow: dockView.editorWindow
    }
    Loader {
        id: barLoader
        Layout.fillWidth: true
        Layout.preferredHeight: dock.transportBar ? dock.transportBar.barHeight : 0
        active: dock.transportBar !== null && dockView.pictureShown
        asynchronous: true
        sourceComponent: TransportBar { model: dock.transportBar }
    }
    Loader {
        id: timelineLoader
        Layout.fillWidth: true
        Layout.preferredHeight: dock.timeline ? dock.timeline.viewHeight : 0
        active: dock.timeline !== null && dockView.pictureShown
        asynchronous: true
        sourceComponent: TimelineView { timeline: dock.timeline }
    }
    Loader {
        active: dock.voiceover !== null
        sourceComponent: VoiceoverSheet {
            model: dock.voiceover
            Component.onCompleted: open()
            onClosed: dock.voiceoverClosed()
        }
    }
}
