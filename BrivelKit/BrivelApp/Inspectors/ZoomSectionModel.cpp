/*
 * Shows the editor's zoom regions to the zoom section and turns its buttons and sliders into
 * editor calls. Regions are stored in source time: reads go through Timeline::editedSpan or
 * editedTime, writes through Timeline::sourceTime, so the section only deals in edited-clock
 * times. The selection is the editor's selected zoom region id, looked up again on every read, and
 * three editor signals fold into the single changed signal. With no editor, reads give empty
 * lists, zeros and a 0.1 start maximum, and actions do nothing.
 */
#include "ZoomSectionModel.h"

#include "InspectorText.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "EditModel/Timeline.h"
#include "EditModel/ZoomOperations.h"

#include <QVariantMap>

#include <algorithm>

namespace brivel {

ZoomSectionModel::ZoomSectionModel(QObject* parent) : QObject(parent) {}

// Setting the same editor does nothing; any other value, null included, fires both signals so
// every binding re-reads.
void ZoomSectionModel::setEditor(EditorViewModel* editor) {
    if (editor == model) return;
    if (model) disconnect(model, nullptr, this, nullptr);
    model = editor;
    if (model) {
        connect(model, &EditorViewModel::stateChanged, this, &ZoomSectionModel::changed);
        connect(model, &EditorViewModel::selectionChanged, this, &ZoomSectionModel::changed);
        connect(model, &EditorViewModel::modesChanged, this, &ZoomSectionModel::changed);
    }
    emit editorChanged();
    emit changed();
}

// One map per region in the editor's list order. The label uses the edited span, so a region that
// is cut away entirely shows one time twice, such as "0:07 – 0:07".
QVariantList ZoomSectionModel::regions() const {
    QVariantList list;
    if (!model) return list;
    const std::optional<std::string>& selected = model->selectedZoomRegionID();
    for (const ZoomRegion& region : model->state().zoomRegions) {
        const TimeRange shown = editedSpan(region);
        list.append(QVariantMap{
            {QStringLiteral("id"), QString::fromStdString(region.id)},
            {QStringLiteral("label"), InspectorText::minutesSeconds(shown.start) + QStringLiteral(" \u2013 ") +
                                          InspectorText::minutesSeconds(shown.end)},
            {QStringLiteral("selected"), selected == region.id},
        });
    }
    return list;
}

// Needs a non-null model; every caller reaches it only after a model check or a found selected
// region. When editedSpan gives nothing, only the start is mapped, which yields an empty range.
TimeRange ZoomSectionModel::editedSpan(const ZoomRegion& region) const {
    const auto& segments = model->state().segments;
    if (std::optional<TimeRange> shown = Timeline::editedSpan({region.startTime, region.endTime}, segments)) return *shown;
    const double at = Timeline::editedTime(region.startTime, segments);
    return {at, at};
}

// A linear search by id; an id that names no present region yields nothing, so hasSelection reads
// false.
std::optional<ZoomRegion> ZoomSectionModel::selectedRegion() const {
    if (!model || !model->selectedZoomRegionID()) return std::nullopt;
    for (const ZoomRegion& region : model->state().zoomRegions)
        if (region.id == *model->selectedZoomRegionID()) return region;
    return std::nullopt;
}

double ZoomSectionModel::start() const {
    const std::optional<ZoomRegion> region = selectedRegion();
    return region ? editedSpan(*region).start : 0;
}

// The 0.1 floor keeps the start slider's range non-empty with no editor or an empty edit.
double ZoomSectionModel::startMaximum() const {
    return std::max(model ? Timeline::editedDuration(model->state().segments) : 0.0, 0.1);
}

// Measured on the edited clock, not as endTime minus startTime in source time.
double ZoomSectionModel::duration() const {
    const std::optional<ZoomRegion> region = selectedRegion();
    if (!region) return 0;
    const TimeRange shown = editedSpan(*region);
    return shown.end - shown.start;
}

double ZoomSectionModel::zoom() const {
    const std::optional<ZoomRegion> region = selectedRegion();
    return region ? region->zoom : 0;
}

double ZoomSectionModel::easeIn() const {
    const std::optional<ZoomRegion> region = selectedRegion();
    return region ? region->easeIn : 0;
}

double ZoomSectionModel::easeOut() const {
    const std::optional<ZoomRegion> region = selectedRegion();
    return region ? region->easeOut : 0;
}

QString ZoomSectionModel::startText() const { return InspectorText::minutesSecondsTenths(start()); }
QString ZoomSectionModel::durationText() const { return InspectorText::minutesSecondsTenths(duration()); }
QString ZoomSectionModel::zoomText() const { return InspectorText::oneDecimal(zoom()); }

// No press yet gives an empty string; a count of 0 reads as already configured; any other count
// fills the added-regions message.
QString ZoomSectionModel::automationMessage() const {
    if (!automationCount) return {};
    if (*automationCount == 0) return BrivelL10n::tr(QStringLiteral("effects.autoZoomAlreadyConfigured"));
    return BrivelL10n::format(QStringLiteral("effects.autoZoomEnabledAdded"), {*automationCount});
}

// Tapping the selected row clears the shared selection; any other id becomes the selection,
// whether or not a region has it.
void ZoomSectionModel::toggleSelection(const QString& id) {
    if (!model) return;
    const std::string key = id.toStdString();
    model->setSelectedZoomRegionID(model->selectedZoomRegionID() == key ? std::nullopt
                                                                         : std::optional<std::string>(key));
}

// The list without the region is committed first; the selection is cleared only when it named that
// id.
void ZoomSectionModel::deleteRegion(const QString& id) {
    if (!model) return;
    const std::string key = id.toStdString();
    model->commitZoomRegions(ZoomOperations::remove(model->state().zoomRegions, key));
    if (model->selectedZoomRegionID() == key) model->setSelectedZoomRegionID(std::nullopt);
}

void ZoomSectionModel::addZoom() {
    if (model) model->setCreatingZoom(true);
}

// The count is stored and announced even when it is 0, so a message follows every press; with no
// editor nothing is stored and 0 is returned.
int ZoomSectionModel::addZoomsForClicks() {
    if (!model) return 0;
    const int changedCount = model->setAutoZoomOnClicks(true);
    automationCount = changedCount;
    emit automationMessageChanged();
    return changedCount;
}

void ZoomSectionModel::setStart(double value) {
    const std::optional<ZoomRegion> region = selectedRegion();
    if (!region) return;
    // The region keeps its source length and starts at the moment that plays at `value`.
    const double length = region->endTime - region->startTime;
    // Only the start is mapped to source time. For example, a region at source 20–23 with a value
    // of 8 that maps to source 12 becomes 12–15, whatever is cut inside it.
    const double start = Timeline::sourceTime(value, model->state().segments);
    const std::optional<std::vector<ZoomRegion>> result =
        ZoomOperations::update(model->state().zoomRegions, region->id, [&](ZoomRegion& r) {
            r.startTime = start;
            r.endTime = start + length;
        });
    // When update gives no list, the attempted source span goes to reject instead of a commit.
    if (result) model->commitZoomRegions(*result);
    else model->reject(start, start + length);
}

void ZoomSectionModel::setDuration(double value) {
    const std::optional<ZoomRegion> region = selectedRegion();
    if (!region) return;
    // The region ends at the moment that plays `value` seconds after its start in the edit.
    const double editedEnd = editedSpan(*region).start + value;
    // Only the end moves. For example, an edited start of 4 and a value of 2 ask for the source
    // time at edited 6, capped at the recording's duration. durationMinimum and durationMaximum
    // are not applied here.
    const double end = std::min(model->manifest().durationSeconds, Timeline::sourceTime(editedEnd, model->state().segments));
    const std::optional<std::vector<ZoomRegion>> result =
        ZoomOperations::update(model->state().zoomRegions, region->id, [&](ZoomRegion& r) { r.endTime = end; });
    // A refusal reports the region's unchanged start with the end that was asked for.
    if (result) model->commitZoomRegions(*result);
    else model->reject(region->startTime, end);
}

// Used by the zoom and ease setters, which pass their values unchanged; the editor's
// updateZoomRegion applies the mutation. With no selected region or no editor, nothing happens.
void ZoomSectionModel::updateSelected(const std::function<void(ZoomRegion&)>& mutate) {
    const std::optional<ZoomRegion> region = selectedRegion();
    if (region) model->updateZoomRegion(region->id, mutate);
}

void ZoomSectionModel::setZoom(double value) { updateSelected([value](ZoomRegion& r) { r.zoom = value; }); }
void ZoomSectionModel::setEaseIn(double value) { updateSelected([value](ZoomRegion& r) { r.easeIn = value; }); }
void ZoomSectionModel::setEaseOut(double value) { updateSelected([value](ZoomRegion& r) { r.easeOut = value; }); }

}  // namespace brivel
