import QtQuick
import Brivel

// Keeps the keyboard focus in sight in a scrolling area (a page, a list): a control inside
// `flickable` that takes the focus (Tab, Shift+Tab) scrolls into view with a margin, so the focus
// never rests where the user cannot see it.
//     Flickable { id: scroll; ... }
//     BrivelFocusReveal { flickable: scroll }
Item {
    id: reveal

    required property Flickable flickable
    property real margin: Theme.spacing.md

    readonly property Item focusedItem: reveal.Window.activeFocusItem
    onFocusedItemChanged: show(focusedItem)

    function show(item) {
        const view = reveal.flickable
        let ancestor = item
        while (ancestor && ancestor !== view.contentItem) ancestor = ancestor.parent
        if (!ancestor) return
        // A list's content may begin above 0 (its origin): the scroll runs from there.
        const top = item.mapToItem(view.contentItem, 0, 0).y
        const minimum = view.originY
        const maximum = minimum + Math.max(0, view.contentHeight - view.height)
        if (top - margin < view.contentY)
            view.contentY = Math.max(minimum, top - margin)
        else if (top + item.height + margin > view.contentY + view.height)
            view.contentY = Math.min(maximum, top + item.height + margin - view.height)
    }
}
