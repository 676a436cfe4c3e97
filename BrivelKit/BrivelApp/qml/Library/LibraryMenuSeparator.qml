import QtQuick
import QtQuick.Templates as T
import Brivel

// The divider between groups of a library menu: a 1-point rule with 4 points above and below.
T.MenuSeparator {
    implicitWidth: 200
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    topPadding: 4
    bottomPadding: 4
    contentItem: Rectangle { implicitHeight: 1; color: Theme.light.line }
}
