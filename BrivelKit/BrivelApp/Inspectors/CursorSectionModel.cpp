/*
 * Backs the cursor section: properties read the editor's cursor layer or fixed defaults, and each
 * setter edits that layer, clamps its size and commits a whole new editor state. Only stateChanged
 * is forwarded, as nothing here depends on the playhead. Automatic zooms at clicks go through the
 * editor's own call instead of write.
 */
#include "CursorSectionModel.h"

#include "InspectorText.h"

#include <algorithm>
#include <cmath>

namespace brivel {

CursorSectionModel::CursorSectionModel(QObject* parent) : QObject(parent) {}

void CursorSectionModel::setEditor(EditorViewModel* editor) {
    if (editor == model) return;
    if (model) disconnect(model, nullptr, this, nullptr);
    model = editor;
    if (model) connect(model, &EditorViewModel::stateChanged, this, &CursorSectionModel::changed);
    emit editorChanged();
    emit changed();
}

CursorLayer CursorSectionModel::shownLayer() const {
    if (model && model->state().cursorLayer) return *model->state().cursorLayer;
    // Defaults used both for display and as the start of the first write, so that write stores a
    // complete layer.
    return CursorLayer{.enabled = true, .size = 1.0, .clickHighlight = true, .autoZoomOnClicks = false};
}

QString CursorSectionModel::sizeText() const { return InspectorText::oneDecimal(size()); }

void CursorSectionModel::write(const std::function<void(CursorLayer&)>& change) {
    if (!model) return;
    CursorLayer layer = shownLayer();
    change(layer);
    // NaN would pass through std::clamp unchanged, so it becomes the minimum first; 3.0 becomes
    // 2.5 and 0.2 becomes 0.5.
    layer.size = std::isnan(layer.size) ? minimumSize : std::clamp(layer.size, minimumSize, maximumSize);
    // Copies the whole state and replaces only the cursor layer, so commit receives a complete
    // state.
    EditState next = model->state();
    next.cursorLayer = layer;
    model->commit(next);
}

void CursorSectionModel::setShowCursor(bool on) {
    write([on](CursorLayer& l) { l.enabled = on; });
}

void CursorSectionModel::setSize(double value) {
    write([value](CursorLayer& l) { l.size = value; });
}

void CursorSectionModel::setClickHighlight(bool on) {
    write([on](CursorLayer& l) { l.clickHighlight = on; });
}

void CursorSectionModel::setAutoZoomOnClicks(bool on) {
    // The editor's return value is ignored here.
    if (model) (void)model->setAutoZoomOnClicks(on);
}

}  // namespace brivel
