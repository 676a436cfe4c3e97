import QtQuick
import QtQuick.Templates as T
import Brivel

// A thin bar with a sweeping segment: work under way whose length is not known.
T.ProgressBar {
    id: bar

    indeterminate: true
    implicitWidth: 160
    implicitHeight: 4
    Accessible.role: Accessible.ProgressBar

    background: Rectangle {
        radius: 2
        color: Theme.light.sunken
    }
    contentItem: Item {
        clip: true
        Rectangle {
            id: sweep
            // The segment moves in steps, about a dozen a second, not at the display's rate:
            // every change draws the whole window again, which a software renderer does in
            // several milliseconds, and a sweep drawn sixty times a second took a good share
            // of a busy machine from the work the bar stands for. A step is taken only once the
            // last one is on screen: asked for while the render thread still draws, a frame holds
            // the GUI thread until the one before it is done, and the work that reports to the
            // GUI thread (the probe recording's start, its verdict) would wait on the bar.
            objectName: "sweep"
            property int step: 0
            property bool drawn: true
            readonly property int steps: 14
            width: bar.width / 3
            height: bar.height
            radius: 2
            color: Theme.accent
            x: -width + (bar.width + width) * step / steps
            Timer {
                interval: 80
                repeat: true
                running: bar.visible && !InterfacePreferences.reduceMotion
                onTriggered: {
                    if (!sweep.drawn) return
                    sweep.drawn = false
                    sweep.step = (sweep.step + 1) % (sweep.steps + 1)
                }
            }
            Connections {
                target: bar.Window.window
                enabled: !sweep.drawn
                function onFrameSwapped() { sweep.drawn = true }
            }
        }
    }
}
