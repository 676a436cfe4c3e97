import QtQuick
import Brivel

// The floating dark bar of the drawing tools: the six tools, the ink colours, Undo, Clear, Done
// while a tool is on, and Stop; a notice under it in a capsule of its own. Everything reads and
// calls the tools controller. Tab moves between the controls, Space or Return presses one, Escape
// gives the keyboard back to the drawing overlay.
Item {
    id: root

    required property RecordingToolsController controller
    readonly property string language: BrivelL10n.language
    readonly property string dot: " \u00B7 "
    // The capsules, in the window's coordinates: without a compositing manager the window is cut to them.
    readonly property rect barRect: Qt.rect(bar.x, bar.y, bar.width, bar.height)
    readonly property rect noticeRect: noticeCapsule.visible
                                       ? Qt.rect(noticeCapsule.x, noticeCapsule.y, noticeCapsule.width, noticeCapsule.height)
                                       : Qt.rect(0, 0, 0, 0)

    function focusFirstControl() {
        toolRepeater.itemAt(0).forceActiveFocus(Qt.TabFocusReason)
    }

    // The window that shows the bar asks through its link for the keyboard on the first control;
    // the link carries the capsules' rectangles back to it.
    property PanelLink link: null

    Connections {
        target: root.link
        function onFirstControlFocusRequested() { root.focusFirstControl() }
    }
    Binding {
        target: root.link
        property: "drawn"
        value: [root.barRect, root.noticeRect]
        when: root.link !== null
    }

    implicitWidth: Math.max(bar.width, noticeCapsule.visible ? noticeCapsule.width : 0) + 16
    implicitHeight: 8 + bar.height + (noticeCapsule.visible ? 6 + noticeCapsule.height : 0) + 8

    Keys.onEscapePressed: root.controller.focusOverlay()

    // The bar's shadow: black at 0.25, 8 points soft, 2 points down.
    SoftShadow {
        x: bar.x
        y: bar.y
        width: bar.width
        height: bar.height
        color: Qt.rgba(0, 0, 0, 0.25)
        radius: 8
        offsetY: 2
        cornerRadius: bar.radius
    }
    Rectangle {
        id: bar
        x: Math.round((root.width - width) / 2)
        y: 8
        width: row.width + 20
        height: 44
        radius: height / 2
        color: Theme.opacity(Theme.color("#191919"), 0.94)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)
        Accessible.role: Accessible.ToolBar
        Accessible.name: BrivelL10n.tr("tools.button", root.language)

        Row {
            id: row
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            Repeater {
                id: toolRepeater
                model: root.controller.tools
                delegate: ToolbarButton {
                    required property var modelData
                    readonly property bool isActive: root.controller.activeToolIndex === modelData.index
                    objectName: "toolbarTool_" + modelData.index
                    width: 30
                    height: 30
                    anchors.verticalCenter: parent.verticalCenter
                    help: BrivelL10n.tr(modelData.titleKey, root.language) + root.dot + modelData.letter
                    accessibleName: BrivelL10n.tr(modelData.titleKey, root.language)
                    Accessible.checkable: true
                    accessibleChecked: isActive
                    onClicked: root.controller.toggleTool(modelData.index)
                    background: Rectangle {
                        radius: 8
                        color: parent.isActive ? Theme.color("#F43F5E") : "transparent"
                    }
                    contentItem: Item {
                        BrivelSymbol {
                            anchors.centerIn: parent
                            name: modelData.symbol
                            size: 14
                            weight: Font.DemiBold
                            color: Qt.rgba(1, 1, 1, 0.92)
                        }
                    }
                }
            }

            ToolbarSeparator {}

            Row {
                spacing: 0
                anchors.verticalCenter: parent.verticalCenter
                opacity: root.controller.activeToolIndex === 5 ? 0.35 : 1
                Repeater {
                    model: root.controller.palette
                    delegate: ToolbarButton {
                        required property string modelData
                        objectName: "toolbarColor_" + modelData
                        width: 22
                        height: 22
                        focusRadius: 11
                        accessibleName: Theme.colorName(modelData, root.language)
                        Accessible.description: BrivelL10n.tr("tools.color", root.language)
                        Accessible.checkable: true
                        accessibleChecked: root.controller.colorHex === modelData
                        onClicked: root.controller.selectColor(modelData)
                        contentItem: Item {
                            Rectangle {
                                anchors.centerIn: parent
                                width: 16
                                height: 16
                                radius: 8
                                color: Theme.color(modelData)
                                border.width: 1
                                border.color: Qt.rgba(1, 1, 1, 0.35)
                            }
                            Rectangle {
                                anchors.centerIn: parent
                                width: 22
                                height: 22
                                radius: 11
                                color: "transparent"
                                border.width: root.controller.colorHex === modelData ? 2 : 0
                                border.color: "white"
                            }
                        }
                    }
                }
            }

            ToolbarSeparator {}

            ToolbarIconButton {
                objectName: "toolbarUndo"
                symbol: "arrow.uturn.backward"
                enabled: root.controller.itemCount !== 0
                help: BrivelL10n.tr("tools.undo", root.language) + root.dot + "Ctrl+Z"
                accessibleName: BrivelL10n.tr("tools.undo", root.language)
                onClicked: root.controller.undo()
            }
            ToolbarIconButton {
                objectName: "toolbarClear"
                symbol: "trash"
                enabled: root.controller.hasMarks
                help: BrivelL10n.tr("tools.clear", root.language)
                onClicked: root.controller.clear()
            }
            ToolbarButton {
                id: doneButton
                objectName: "toolbarDone"
                // Its place is kept while no tool is on: the bar keeps its width, so Stop never
                // moves under a pointer that has just pressed Done.
                readonly property bool shown: root.controller.activeToolIndex >= 0
                opacity: shown ? 1 : 0
                enabled: shown
                Accessible.ignored: !shown
                anchors.verticalCenter: parent.verticalCenter
                height: 28
                width: doneLabel.implicitWidth + 24
                focusRadius: 14
                help: "Esc"
                accessibleName: doneLabel.text
                onClicked: root.controller.deactivate()
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.14)
                }
                contentItem: Item {
                    BrivelText {
                        id: doneLabel
                        anchors.centerIn: parent
                        text: BrivelL10n.tr("tools.done", root.language)
                        size: 12
                        weight: Font.DemiBold
                        color: "white"
                    }
                }
            }

            ToolbarSeparator {}

            ToolbarButton {
                objectName: "toolbarStop"
                width: 28
                height: 28
                focusRadius: 14
                anchors.verticalCenter: parent.verticalCenter
                help: BrivelL10n.tr("recording.stop", root.language) + root.dot + "Ctrl+Alt+S"
                accessibleName: BrivelL10n.tr("recording.stop", root.language)
                onClicked: root.controller.stop()
                contentItem: Item {
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: Theme.color("#F43F5E")
                        Rectangle {
                            anchors.centerIn: parent
                            width: 10
                            height: 10
                            radius: 2
                            color: "white"
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: noticeCapsule
        objectName: "toolbarNotice"
        visible: root.controller.notice !== ""
        x: Math.round((root.width - width) / 2)
        y: bar.y + bar.height + 6
        width: noticeText.implicitWidth + 24
        height: noticeText.implicitHeight + 14
        radius: height / 2
        color: Theme.opacity(Theme.color("#191919"), 0.92)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: noticeText.text

        BrivelText {
            id: noticeText
            anchors.centerIn: parent
            text: root.controller.notice
            size: 12
            weight: Font.Medium
            color: "white"
        }
    }
}
