import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The picture area: the camera self view in its shape and size over a blurred copy of itself,
// the camera-only canvas, or a placeholder that says why there is no picture.
Rectangle {
    id: stage

    required property LauncherPanelModel model
    readonly property string content: model.previewContent

    radius: Theme.radius.card
    color: "#242428"
    clip: true

    SelfPreviewImage {
        anchors.fill: parent
        preview: stage.model.selfPreview
        backdrop: true
        radius: stage.radius
        visible: stage.model.selfPreview.hasFrame
    }

    Item {
        id: picture
        objectName: "previewPicture"
        anchors.centerIn: parent
        width: stage.model.previewWidth
        height: stage.model.previewHeight
        Behavior on width { enabled: !InterfacePreferences.reduceMotion; NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
        Behavior on height { enabled: !InterfacePreferences.reduceMotion; NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }

        Rectangle {  // shadow
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.bottomMargin: -6
            radius: stage.model.previewRadius
            color: Qt.rgba(0, 0, 0, 0.32)
            opacity: 0.6
        }
        Rectangle {
            id: frame
            anchors.fill: parent
            radius: Math.min(stage.model.previewRadius, width / 2, height / 2)
            color: "#242428"

            SelfPreviewImage {
                anchors.fill: parent
                preview: stage.model.selfPreview
                radius: frame.radius
                visible: stage.content === "frame"
            }
            Column {
                anchors.centerIn: parent
                spacing: 8
                visible: stage.content === "cameraOff" || stage.content === "noAccess"
                BrivelSymbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "video.slash"
                    size: 28
                    color: Qt.rgba(1, 1, 1, 0.35)
                }
                BrivelText {
                    width: Math.min(implicitWidth, frame.width - 16)
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: BrivelL10n.tr(stage.content === "noAccess" ? "launcher.noAccess" : "launcher.cameraOff",
                                        BrivelL10n.language)
                    size: 12
                    color: Qt.rgba(1, 1, 1, 0.6)
                }
            }
            BrivelAbstractButton {
                objectName: "enablePreview"
                anchors.fill: parent
                visible: stage.content === "enablePreview"
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: BrivelL10n.tr("launcher.enablePreview", BrivelL10n.language)
                contentItem: Item {
                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 20
                        spacing: 8
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 36
                            height: 36
                            radius: 18
                            color: Qt.rgba(1, 1, 1, 0.12)
                            BrivelSymbol {
                                anchors.centerIn: parent
                                name: "video.fill"
                                size: 16
                                weight: Font.DemiBold
                                color: "white"
                            }
                        }
                        BrivelText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 8
                            text: BrivelL10n.tr("launcher.enablePreview", BrivelL10n.language)
                            size: 11
                            weight: Font.DemiBold
                            color: Qt.rgba(1, 1, 1, 0.9)
                        }
                    }
                }
                background: Rectangle {
                    color: "transparent"
                    border.width: parent.activeFocus ? 2 : 0
                    border.color: "white"
                    radius: frame.radius
                }
                BrivelToolTip {
                    text: BrivelL10n.tr("launcher.enablePreview", BrivelL10n.language)
                    visible: parent.hovered
                }
                onClicked: stage.model.cameraPreviewEnabled = true
            }
            BusyIndicatorDots {
                anchors.centerIn: parent
                visible: stage.content === "waiting"
            }
        }
        Rectangle {  // outline
            anchors.fill: parent
            radius: frame.radius
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, 0.72)
        }
    }

    Column {
        x: Theme.spacing.row
        y: Theme.spacing.row
        width: parent.width - 2 * Theme.spacing.row
        spacing: Theme.spacing.xs
        BrivelText {
            text: stage.model.previewTitle
            size: 12
            weight: Font.DemiBold
            color: "white"
        }
        BrivelText {
            objectName: "previewSubtitle"
            width: parent.width
            text: stage.model.previewSubtitle
            size: 11
            color: "white"
            elide: Text.ElideRight
        }
    }

    component BusyIndicatorDots: Row {
        spacing: 5
        Repeater {
            model: 3
            Rectangle {
                required property int index
                width: 6
                height: 6
                radius: 3
                color: "white"
                SequentialAnimation on opacity {
                    running: parent.visible && !InterfacePreferences.reduceMotion
                    loops: Animation.Infinite
                    PauseAnimation { duration: index * 150 }
                    NumberAnimation { from: 0.25; to: 1; duration: 300 }
                    NumberAnimation { from: 1; to: 0.25; duration: 300 }
                    PauseAnimation { duration: (2 - index) * 150 }
                }
            }
        }
    }
}
