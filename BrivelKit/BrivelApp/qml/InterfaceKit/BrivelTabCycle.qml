import QtQuick
import Brivel

// Keeps Tab and Shift+Tab inside `scope`, a card drawn over the page (a menu, the preflight
// overlay), while it shows: Tab from its last control goes round to its first and Shift+Tab from
// its first to its last, never on to the controls the card covers. Focus given any other way
// (a click, a control's own code) is left alone.
//     Rectangle { id: card; ...; BrivelTabCycle { scope: card } }
Item {
    id: cycle

    required property Item scope
    // The control inside the scope that had the focus last, while it still has it.
    property Item lastInside: null

    readonly property Item focusedItem: cycle.Window.activeFocusItem
    onFocusedItemChanged: {
        const item = focusedItem
        if (!item) return
        if (inside(item)) {
            lastInside = item
            return
        }
        const from = lastInside
        lastInside = null
        const reason = item.focusReason
        if (!from || !scope.visible || (reason !== Qt.TabFocusReason && reason !== Qt.BacktabFocusReason))
            return
        // Round to the other end of the scope's part of the focus chain.
        const forward = reason === Qt.TabFocusReason
        let end = from
        for (let step = from.nextItemInFocusChain(!forward), count = 0;
             step && step !== from && inside(step) && count < 1000;
             step = step.nextItemInFocusChain(!forward), ++count)
            end = step
        // After this change of the focus has been told everywhere.
        Qt.callLater(cycle.giveFocus, end, reason)
    }

    function giveFocus(item, reason) {
        if (scope.visible && item.visible) item.forceActiveFocus(reason)
    }

    function inside(item) {
        for (let ancestor = item; ancestor; ancestor = ancestor.parent)
            if (ancestor === scope) return true
        return false
    }
}
