import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// Every button of the application: a label (text, a symbol, or both) drawn by one of the
// button styles.
//     BrivelButton { text: BrivelL10n.tr("export.start", BrivelL10n.language)
//                    style: PrimaryButtonStyle { tint: Theme.accent }
//                    onClicked: exporter.start() }
BrivelAbstractButton {
    id: control

    required property BrivelButtonStyle style
    // A symbol name (SymbolIcons), drawn before the text in the label's colour and size.
    property string symbol: ""
    // A symbol after the text, drawn small ("chevron.down" on a button that opens a menu).
    property string trailingSymbol: ""

    readonly property bool isHovered: style.hasHover && hovered && enabled
    readonly property bool isFixed: style.frame === BrivelButtonStyle.Frame.Fixed
    readonly property color labelColor: isHovered ? style.labelHoverColor : style.labelColor

    focusRingRadius: background.cornerRadius
    leftPadding: style.horizontalPadding
    rightPadding: style.horizontalPadding
    topPadding: style.verticalPadding
    bottomPadding: style.verticalPadding
    spacing: 6

    implicitWidth: isFixed ? style.fixedSize : implicitContentWidth + leftPadding + rightPadding
    implicitHeight: isFixed ? style.fixedSize
                            : Math.max(style.minHeight, implicitContentHeight + topPadding + bottomPadding)

    Layout.fillWidth: style.frame === BrivelButtonStyle.Frame.FillWidth
    Layout.minimumWidth: isFixed || style.keepsLabelWidth ? implicitWidth : 0
    Layout.maximumWidth: isFixed ? style.fixedSize : Number.POSITIVE_INFINITY
    Layout.minimumHeight: implicitHeight

    opacity: !enabled ? style.disabledOpacity : (pressed ? style.pressedOpacity : 1)
    scale: restingScale()
    function restingScale() { return enabled && pressed ? style.pressedScale : (isHovered ? style.hoverScale : 1) }
    function pressedFillOpacity() { return pressed && enabled ? 1 : 0 }

    // The press look animates on an enabled button only. A press whose action disables the
    // button (Record becoming "Preparing…") shows the disabled look at once: the release's
    // animation would keep the window drawing while the work the press started reports to the
    // GUI thread, which a busy software renderer holds for the length of a frame. The switch is
    // turned off first and the look then written again, which ends an animation under way.
    property bool pressMotion: enabled && style.pressAnimationMs > 0
    onEnabledChanged: {
        pressMotion = Qt.binding(function() { return control.enabled && control.style.pressAnimationMs > 0 })
        if (enabled) return
        scale = Qt.binding(restingScale)
        pressedFill.opacity = Qt.binding(pressedFillOpacity)
    }
    Behavior on scale {
        enabled: control.pressMotion
        NumberAnimation {
            duration: control.style.pressAnimationMs
            easing.type: Easing.Bezier
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }

    background: Item {
        readonly property real cornerRadius: {
            switch (control.style.shape) {
            case BrivelButtonStyle.Shape.Capsule:
            case BrivelButtonStyle.Shape.Circle:
                return Math.min(width, height) / 2
            default:
                return control.style.radius
            }
        }

        SoftShadow {
            anchors.fill: parent
            color: control.style.shadowColor
            radius: control.style.shadowRadius
            offsetY: control.style.shadowOffsetY
            cornerRadius: parent.cornerRadius
        }
        Rectangle {
            objectName: "fill"
            anchors.fill: parent
            radius: parent.cornerRadius
            antialiasing: true
            color: control.isHovered ? control.style.fillHoverColor : control.style.fillColor
        }
        Rectangle {
            id: pressedFill
            objectName: "pressedFill"
            anchors.fill: parent
            radius: parent.cornerRadius
            antialiasing: true
            visible: control.style.hasPressedFill
            color: control.style.fillPressedColor
            opacity: control.pressedFillOpacity()
            Behavior on opacity {
                enabled: control.pressMotion
                NumberAnimation {
                    duration: control.style.pressAnimationMs
                    easing.type: Easing.Bezier
                    easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                }
            }
        }
        Rectangle {
            objectName: "border"
            anchors.fill: parent
            radius: parent.cornerRadius
            antialiasing: true
            visible: control.style.hasBorder
            color: "transparent"
            border.width: 1
            border.color: control.isHovered ? control.style.borderHoverColor : control.style.borderColor
        }
    }

    contentItem: Item {
        implicitWidth: Math.ceil(label.implicitWidth)
        implicitHeight: Math.ceil(label.implicitHeight)

        RowLayout {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: control.spacing

            BrivelSymbol {
                objectName: "symbol"
                visible: control.symbol !== ""
                name: control.symbol
                size: Math.round(control.style.fontSize * 1.15)
                weight: control.style.fontWeight
                color: control.labelColor
            }
            BrivelText {
                id: caption
                objectName: "caption"
                visible: control.text !== ""
                // Layouts place items on whole pixels; a caption given less than its fractional
                // width would be cut off for nothing.
                Layout.fillWidth: true
                Layout.preferredWidth: Math.ceil(implicitWidth)
                Layout.maximumWidth: Math.ceil(implicitWidth)
                text: control.text
                size: control.style.fontSize
                weight: control.style.fontWeight
                color: control.labelColor
                horizontalAlignment: Text.AlignHCenter
                wrapMode: control.style.singleLine ? Text.NoWrap : Text.Wrap
                maximumLineCount: control.style.singleLine ? 1 : 1000
                elide: control.style.keepsLabelWidth ? Text.ElideNone : Text.ElideRight
                fontSizeMode: control.style.minimumScale < 1 ? Text.HorizontalFit : Text.FixedSize
                minimumPixelSize: Math.ceil(size * control.style.minimumScale)
            }
            BrivelSymbol {
                objectName: "trailingSymbol"
                visible: control.trailingSymbol !== ""
                name: control.trailingSymbol
                size: 9
                weight: Font.DemiBold
                color: control.labelColor
            }
        }
    }

    BrivelCursorModifier {}
}
