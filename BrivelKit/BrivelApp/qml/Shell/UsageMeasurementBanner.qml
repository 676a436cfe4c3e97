import QtQuick
import QtQuick.Layouts
import Brivel

// The consent panel over the library while the user has not decided; nothing afterwards.
Rectangle {
    id: banner

    property UsageMeasurement measurement: null
    readonly property var consent: measurement ? measurement.consent : undefined
    readonly property bool undecided: consent === undefined || consent === null

    visible: undecided
    implicitHeight: undecided ? view.implicitHeight + 32 : 0
    color: Theme.light.surface

    // Made while it shows: a hidden panel's texts would still be drawn into the first frame's
    // glyph caches.
    Loader {
        id: view
        x: 16
        y: 16
        width: parent.width - 32
        active: banner.undecided
        sourceComponent: UsageMeasurementView { measurement: banner.measurement }
    }
    Separator {
        anchors.bottom: parent.bottom
        width: parent.width
    }
}
