import QtQuick
import QtQuick.Layouts
import Brivel

// The transport bar above the timeline, docked under the editor's preview, and the voice-over
// sheet when one is asked for.
ColumnLayout {
    id: dockView

    required property EditorWindowModel editorWindow
    readonly property TimelineViewModel timeline: dock.timeline
    readonly property TransportBarViewModel transportBar: dock.transportBar

    spacing: 0
    implicitHeight: (barLoader.item ? barLoader.item.implicitHeight : 0)
                    + (timelineLoader.item ? timelineLoader.item.implicitHeight : 0)

    TimelineDock {
        id: dock
        editorWindow: dockView.editorWindow
    }
    Loader {
        id: barLoader
        Layout.fillWidth: true
        Layout.preferredHeight: item ? item.implicitHeight : 0
        active: dock.transportBar !== null
        sourceComponent: TransportBar { model: dock.transportBar }
    }
    Loader {
        id: timelineLoader
        Layout.fillWidth: true
        Layout.preferredHeight: item ? item.implicitHeight : 0
        active: dock.timeline !== null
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
