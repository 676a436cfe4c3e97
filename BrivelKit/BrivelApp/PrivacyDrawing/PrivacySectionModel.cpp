/*
 * Adapts the editor's privacy regions for the panel. Every property is computed on demand from the
 * editor, and setEditor forwards four editor signals to changed so QML re-reads all of them. Every
 * edit copies the stored region list, changes the copy and hands the whole list back through
 * setPrivacyRegions. Reads of the selection use previewPrivacyRegions, while writes use the stored
 * list, so a region found only in the preview is shown but update() leaves it unchanged. The
 * player is optional; without one, seeks set the editor's playhead directly.
 */
#include "PrivacySectionModel.h"

#include "EditModel/Timeline.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace brivel {

PrivacySectionModel::PrivacySectionModel(QObject* parent) : QObject(parent) {}

void PrivacySectionModel::setEditor(EditorViewModel* editor) {
    // The same editor again changes nothing and emits nothing.
    if (model == editor) return;
    // Drops every connection from the old editor to this object, so that editor no longer triggers
    // changed.
    if (model) disconnect(model, nullptr, this, nullptr);
    model = editor;
    if (model) {
        for (auto signal : {&EditorViewModel::stateChanged, &EditorViewModel::selectionChanged,
                            &EditorViewModel::modesChanged, &EditorViewModel::privacyDraftChanged}) {
            connect(model, signal, this, &PrivacySectionModel::changed);
        }
    }
    // Both signals go out: editorChanged notifies the editor property, and changed makes every
    // computed property re-read from the new editor, or from none.
    emit editorChanged();
    emit changed();
}

// Unlike setEditor there is no same-value check, so editorChanged fires on every call; the player
// property shares that signal.
void PrivacySectionModel::setPlayer(PlayerController* player) {
    playback = player;
    emit editorChanged();
}

QVariantList PrivacySectionModel::regions() const {
    QVariantList list;
    if (!model) return list;
    const auto& selected = model->selectedPrivacyRegionID();
    // The stored list is copied, and a missing list counts as empty. Numbers are list positions
    // from 1, so with regions a, b and c, removing a makes b show 1.
    const std::vector<PrivacyRegion> stored = model->state().privacyRegions.value_or(std::vector<PrivacyRegion>{});
    for (std::size_t i = 0; i < stored.size(); ++i) {
        list.append(QVariantMap{{"id", QString::fromStdString(stored[i].id)},
                                {"number", static_cast<int>(i + 1)},
                                {"selected", selected && *selected == stored[i].id}});
    }
    return list;
}

std::optional<PrivacyRegion> PrivacySectionModel::selectedRegion() const {
    if (!model || !model->selectedPrivacyRegionID()) return std::nullopt;
    for (const PrivacyRegion& r : model->previewPrivacyRegions()) {
        if (r.id == *model->selectedPrivacyRegionID()) return r;
    }
    return std::nullopt;
}

QString PrivacySectionModel::mode() const {
    const auto r = selectedRegion();
    if (!r) return {};
    return r->mode == PrivacyRegion::Mode::solid ? QStringLiteral("solid") : QStringLiteral("blur");
}

double PrivacySectionModel::strength() const {
    const auto r = selectedRegion();
    // A non-finite stored value gives the default of 24. Otherwise the value is clamped for the
    // slider: stored 100 shows 80, and stored 3 shows 4.
    if (!r || !std::isfinite(r->strength)) return defaultStrength;
    return std::clamp(r->strength, strengthMinimum, strengthMaximum);
}

QString PrivacySectionModel::strengthText() const {
    const auto r = selectedRegion();
    // The value is not clamped, so a stored 100 reads "100" while the slider sits at 80.
    return strengthText(r ? r->strength : defaultStrength);
}

QString PrivacySectionModel::strengthText(double strength) {
    // NaN, infinities and magnitudes of 1e9 or more show a dash, which keeps the cast within long
    // long. trunc drops the fraction toward zero: 23.9 gives "23" and −2.5 gives "-2".
    if (!std::isfinite(strength) || std::fabs(strength) >= 1e9) return QStringLiteral("–");
    return QString::number(static_cast<long long>(std::trunc(strength)));
}

double PrivacySectionModel::drawingSeekTime(double playhead, double editedDuration, int fps) {
    // fps of 0 or less counts as 1. Example: 10 s at 30 fps gives a last frame at about 9.967, so
    // a playhead at 10 moves back to it while one at 5 stays. A duration shorter than one frame
    // gives 0.
    const double lastFrame = std::max(0.0, editedDuration - 1.0 / std::max(fps, 1));
    return std::min(playhead, lastFrame);
}

void PrivacySectionModel::toggleDrawing() {
    if (!model) return;
    // Pauses before seeking, so playback does not carry the playhead on from the frame chosen for
    // drawing.
    if (playback) playback->pause();
    const double to = drawingSeekTime(model->playheadEdited(), Timeline::editedDuration(model->state().segments),
                                      model->manifest().fps);
    if (playback) {
        playback->seek(to, true);
    } else {
        model->setPlayheadEdited(to);
    }
    // Flips privacy drawing and always turns zoom creation off, so this call never leaves both
    // creation modes on.
    model->setCreatingPrivacy(!model->isCreatingPrivacy());
    model->setCreatingZoom(false);
}

// Applies `change` to the stored region with this id and commits the whole list in one
// setPrivacyRegions call. An unknown id, or no editor, changes nothing.
void PrivacySectionModel::update(const std::string& id, const std::function<void(PrivacyRegion&)>& change) {
    if (!model) return;
    std::vector<PrivacyRegion> stored = model->state().privacyRegions.value_or(std::vector<PrivacyRegion>{});
    const auto it = std::find_if(stored.begin(), stored.end(), [&](const PrivacyRegion& r) { return r.id == id; });
    if (it == stored.end()) return;
    change(*it);
    model->setPrivacyRegions(stored);
}

void PrivacySectionModel::setMode(const QString& mode) {
    const auto r = selectedRegion();
    if (!r) return;
    // Any text other than "solid", including an empty one, selects blur.
    const PrivacyRegion::Mode m = mode == QLatin1String("solid") ? PrivacyRegion::Mode::solid : PrivacyRegion::Mode::blur;
    update(r->id, [m](PrivacyRegion& region) { region.mode = m; });
}

void PrivacySectionModel::setStrength(double value) {
    const auto r = selectedRegion();
    if (!r || !std::isfinite(value)) return;
    // Rounds to the nearest multiple of 2 and then clamps. For 25: 12.5 rounds away from zero to
    // 13, giving 26. For 81: 40.5 rounds to 41, giving 82, which clamps to 80. For 3: 1.5 rounds
    // to 2, giving 4.
    const double stepped = std::clamp(std::round(value / strengthStep) * strengthStep, strengthMinimum, strengthMaximum);
    update(r->id, [stepped](PrivacyRegion& region) { region.strength = stepped; });
}

void PrivacySectionModel::removeSelected() {
    if (!model) return;
    const auto r = selectedRegion();
    if (!r) return;
    std::vector<PrivacyRegion> stored = model->state().privacyRegions.value_or(std::vector<PrivacyRegion>{});
    // Every region with the selected id is erased from the copy.
    std::erase_if(stored, [&](const PrivacyRegion& region) { return region.id == r->id; });
    model->setPrivacyRegions(stored);
    // Clears the selection after the commit, so it no longer names a removed id.
    model->clearPrivacySelection();
}

void PrivacySectionModel::showRegion(const QString& id) {
    if (!model) return;
    const std::string key = id.toStdString();
    const std::vector<PrivacyRegion> stored = model->state().privacyRegions.value_or(std::vector<PrivacyRegion>{});
    const auto it = std::find_if(stored.begin(), stored.end(), [&](const PrivacyRegion& r) { return r.id == key; });
    // An id missing from the stored list does nothing: no pause, no selection, no seek.
    if (it == stored.end()) return;
    if (playback) playback->pause();
    model->selectPrivacyRegion(key);
    // The region's start is mapped through the current segments to a time on the edited timeline
    // before seeking.
    const double to = Timeline::editedTime(it->start, model->state().segments);
    if (playback) {
        playback->seek(to, true);
    } else {
        model->setPlayheadEdited(to);
    }
}

}  // namespace brivel
