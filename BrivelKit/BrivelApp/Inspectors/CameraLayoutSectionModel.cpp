/*
 * Backs the camera layout inspector section: it reads the editor's camera layer, shows its layout
 * and column width either as stored or with the placement override at the playhead's source time
 * laid over it, and writes edits back. setEditor forwards the editor's state and playhead signals
 * to changed, so every property is re-read after any edit or playhead move. All writes go through
 * update, which either changes the layer itself or, with the per-segment switch on and a segment
 * under the playhead, rebuilds the override for that segment's exact source range. Each write ends
 * in CameraLayerLogic::clamp and setCameraLayer.
 */
#include "CameraLayoutSectionModel.h"

#include "InspectorText.h"
#include "PlayheadSegment.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "EditModel/CameraLayerLogic.h"
#include "EditModel/Timeline.h"

#include <QUuid>

#include <algorithm>

namespace brivel {

namespace {

// Copies only the placement fields from an override onto a layer and leaves every other field as
// it was, so effectiveCamera and update can lay an override over the layer without touching the
// rest.
void takePlacement(CameraLayer& layer, const CameraLayoutOverride& from) {
    layer.layout = from.layout;
    layer.x = from.x;
    layer.y = from.y;
    layer.size = from.size;
    layer.aspectRatio = from.aspectRatio;
    layer.columnWidth = from.columnWidth;
}

}  // namespace

// Built once on first call, in the order top left, top right, bottom left, bottom right, which is
// the 0...3 index order of choosePosition and positionSymbol; the 15 and 85 lie symmetric about
// the 50 that fallbackLayer uses for a centred camera.
const std::array<CameraLayoutSectionModel::Position, 4>& CameraLayoutSectionModel::cornerPositions() {
    static const std::array<Position, 4> corners{{
        {15, 15, "rectangle.inset.topleft.filled"},
        {85, 15, "rectangle.inset.topright.filled"},
        {15, 85, "rectangle.inset.bottomleft.filled"},
        {85, 85, "rectangle.inset.bottomright.filled"},
    }};
    return corners;
}

CameraLayoutSectionModel::CameraLayoutSectionModel(QObject* parent) : QObject(parent) {}

void CameraLayoutSectionModel::setEditor(EditorViewModel* editor) {
    // Setting the same editor again does nothing, so connections are never made twice.
    if (editor == model) return;
    // Drops every connection from the old editor to this object, so its signals no longer drive
    // changed after the switch.
    if (model) disconnect(model, nullptr, this, nullptr);
    model = editor;
    if (model) {
        connect(model, &EditorViewModel::stateChanged, this, &CameraLayoutSectionModel::changed);
        // The playhead is forwarded too: the shown layer depends on the override at the playhead,
        // so moving the playhead alone can change layout and columnWidth.
        connect(model, &EditorViewModel::playheadEditedChanged, this, &CameraLayoutSectionModel::changed);
    }
    emit editorChanged();
    emit changed();
}

bool CameraLayoutSectionModel::shown() const {
    return model && model->state().cameraLayer && model->state().cameraLayer->enabled;
}

void CameraLayoutSectionModel::setAppliesToCurrentSegment(bool on) {
    if (on == perSegment) return;
    perSegment = on;
    // A plain changed is enough: flipping the switch changes which layer effectiveCamera returns,
    // so every property has to be re-read.
    emit changed();
}

std::optional<TimeRange> CameraLayoutSectionModel::currentSegmentRange() const {
    if (!model) return std::nullopt;
    // Empty when no segment lies under the edited playhead; the range is in source time, which is
    // the time that overrides are keyed by.
    return PlayheadSegment::sourceRange(model->playheadEdited(), model->state().segments);
}

QString CameraLayoutSectionModel::segmentDescription() const {
    const std::optional<TimeRange> range = currentSegmentRange();
    if (!range) return BrivelL10n::tr(QStringLiteral("effects.cameraLayoutNoSegment"));
    return BrivelL10n::format(QStringLiteral("effects.cameraLayoutSegmentFormat"),
                              {InspectorText::paddedMinutesSeconds(range->start),
                               InspectorText::paddedMinutesSeconds(range->end)});
}

CameraLayer CameraLayoutSectionModel::effectiveCamera(const CameraLayer& layer) const {
    // With the switch off or no editor, the stored layer is shown unchanged.
    if (!perSegment || !model) return layer;
    // The playhead is in edited time while overrides are matched in source time, so it is mapped
    // back through the segments first.
    const double source = Timeline::sourceTime(model->playheadEdited(), model->state().segments);
    const std::optional<CameraLayoutOverride> found = CameraLayerLogic::override(source, layer);
    // Without an override at that time the layer's own placement shows, so a segment reads the
    // base values until its first per-segment edit.
    if (!found) return layer;
    CameraLayer effective = layer;
    takePlacement(effective, *found);
    return effective;
}

std::optional<CameraLayer> CameraLayoutSectionModel::shownLayer() const {
    if (!model || !model->state().cameraLayer) return std::nullopt;
    return effectiveCamera(*model->state().cameraLayer);
}

QString CameraLayoutSectionModel::layout() const {
    const std::optional<CameraLayer> layer = shownLayer();
    // No layer reads as overlay; the return after the switch covers a value outside the three
    // cases.
    switch (layer ? layer->layout : CameraLayout::overlay) {
    case CameraLayout::overlay: return QStringLiteral("overlay");
    case CameraLayout::left: return QStringLiteral("left");
    case CameraLayout::right: return QStringLiteral("right");
    }
    return QStringLiteral("overlay");
}

double CameraLayoutSectionModel::columnWidth() const {
    const std::optional<CameraLayer> layer = shownLayer();
    // 25 when there is no layer, the same column width that CameraSectionModel::fallbackLayer
    // uses.
    return layer ? layer->columnWidth : 25;
}

QString CameraLayoutSectionModel::columnWidthText() const {
    return InspectorText::wholeNumber(columnWidth()) + QStringLiteral(" %");
}

void CameraLayoutSectionModel::update(const std::function<void(CameraLayer&)>& mutate) {
    // Edits need an existing layer: unlike CameraSectionModel, this section never creates one.
    if (!model || !model->state().cameraLayer) return;
    CameraLayer layer = *model->state().cameraLayer;
    // With the switch on but no segment under the playhead, the range is empty and the edit goes
    // into the layer itself.
    const std::optional<TimeRange> range = perSegment ? currentSegmentRange() : std::nullopt;
    if (range) {
        // The new override starts from the layer's placement, replaced by any override found at
        // the playhead's source time (whose range may differ from the segment's), so editing one
        // field keeps the other placement fields the segment already showed.
        CameraLayer placed = layer;
        const double source = Timeline::sourceTime(model->playheadEdited(), model->state().segments);
        if (const std::optional<CameraLayoutOverride> found = CameraLayerLogic::override(source, layer))
            takePlacement(placed, *found);
        mutate(placed);
        // Only an override with exactly this range is dropped before the new one is appended, so
        // repeated edits of one segment keep a single override; overrides with other ranges,
        // overlapping ones included, stay.
        std::erase_if(layer.layoutOverrides, [&](const CameraLayoutOverride& o) { return o.range == *range; });
        // Every rebuilt override gets a new id, from idGenerator when one is set, else a UUID
        // without braces.
        layer.layoutOverrides.push_back(CameraLayoutOverride{
            idGenerator ? idGenerator() : QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), *range,
            placed.layout, placed.x, placed.y, placed.size, placed.aspectRatio, placed.columnWidth});
    } else {
        mutate(layer);
    }
    // The clamp covers values that arrive unchecked from QML, such as any column width, before the
    // one commit through the editor.
    model->setCameraLayer(CameraLayerLogic::clamp(layer));
}

void CameraLayoutSectionModel::setLayout(const QString& name) {
    std::optional<CameraLayout> chosen;
    // Exact names only; any other name changes nothing.
    if (name == QLatin1String("overlay")) chosen = CameraLayout::overlay;
    else if (name == QLatin1String("left")) chosen = CameraLayout::left;
    else if (name == QLatin1String("right")) chosen = CameraLayout::right;
    if (chosen) update([&](CameraLayer& l) { l.layout = *chosen; });
}

void CameraLayoutSectionModel::setColumnWidth(double width) {
    update([width](CameraLayer& l) { l.columnWidth = width; });
}

void CameraLayoutSectionModel::choosePosition(int index) {
    // Indices outside 0...3 are ignored.
    if (index < 0 || index >= static_cast<int>(cornerPositions().size())) return;
    const Position& corner = cornerPositions()[static_cast<std::size_t>(index)];
    // Only x and y change and the layout stays, so choosing a corner in a column layout stores a
    // position without switching to overlay.
    update([&](CameraLayer& l) {
        l.x = corner.x;
        l.y = corner.y;
    });
}

QString CameraLayoutSectionModel::positionSymbol(int index) {
    // An index out of range gives an empty string.
    if (index < 0 || index >= static_cast<int>(cornerPositions().size())) return {};
    return QString::fromLatin1(cornerPositions()[static_cast<std::size_t>(index)].symbol);
}

}  // namespace brivel
