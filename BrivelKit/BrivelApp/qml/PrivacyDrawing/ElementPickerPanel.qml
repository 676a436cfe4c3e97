import QtQuick
import Brivel

// The content of one picker panel: the outlines over its display, the pointer and the keys while
// interface elements are picked.
ElementPickerView {
    focus: true
    Accessible.role: Accessible.Canvas
    Accessible.name: BrivelL10n.tr("privacy.elementPickHint", BrivelL10n.language)
}
