import QtQuick

// A screen of the main window made from its file when it is first shown, so that its types (and
// the modules they import) are read then rather than with the window.
Loader {
    id: loader

    // The screen's file, and the values its properties start with (required ones among them).
    property url file
    property var initialProperties: ({})

    // A loader is a focus scope: the screen takes the keyboard only when its loader does.
    focus: true

    Component.onCompleted: setSource(file, initialProperties)
}
