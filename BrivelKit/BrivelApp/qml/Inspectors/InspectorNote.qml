import QtQuick
import QtQuick.Layouts
import Brivel

// A note under the controls of an inspector section: small, muted, wrapped to the width.
BrivelText {
    Layout.fillWidth: true
    size: 11
    color: Theme.light.textMuted
    wrapMode: Text.Wrap
}
