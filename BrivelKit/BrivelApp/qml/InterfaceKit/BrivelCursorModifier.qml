import QtQuick

// Shows `cursor` while the pointer is over the visible part of the parent item and the item is
// enabled, the arrow otherwise. It takes no part in hit testing: clicks, drags and hovers still
// reach the item. Put it on clickable items (pointing hand) and on draggable edges (a resize cursor).
HoverHandler {
    property int cursor: Qt.PointingHandCursor

    cursorShape: parent && parent.enabled ? cursor : Qt.ArrowCursor
}
