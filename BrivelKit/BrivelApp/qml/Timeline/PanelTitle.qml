import QtQuick
import Brivel

// The title line of a transport popover.
BrivelText {
    size: 11
    weight: Font.DemiBold
    color: Theme.light.textSecondary
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
}
