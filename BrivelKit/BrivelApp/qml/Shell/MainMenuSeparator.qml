import QtQuick
import QtQuick.Templates as T
import Brivel

T.MenuSeparator {
    topPadding: 4
    bottomPadding: 4
    contentItem: Rectangle { implicitHeight: 1; color: Theme.light.line }
}
