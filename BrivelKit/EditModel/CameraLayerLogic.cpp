/*
 * Applies the shared rules to a camera layer. Each function returns a new value and leaves its
 * argument unchanged. clamp pulls placement values into the header's limits through clampedTo.
 * override and isVisible answer questions at one source time, and toggleHidden edits the
 * hidden-range list. Nothing keeps state, so the calls can come in any order.
 */
#include "CameraLayerLogic.h"

#include "Clamp.h"

#include <algorithm>

namespace brivel {

bool CameraLayerLogic::isVisible(const std::optional<CameraLayer>& layer, double t) {
    if (!layer || !layer->enabled) return false;
    // This is a linear scan, so the hidden ranges need no order here. With a NaN t both
    // comparisons are false, so no range hides it.
    for (const TimeRange& hidden : layer->hiddenRanges)
        if (hidden.start <= t && t <= hidden.end) return false;
    return true;
}

CameraLayer CameraLayerLogic::clamp(const CameraLayer& layer) {
    CameraLayer out = layer;
    out.aspectRatio = clampedTo(layer.aspectRatio, minAspectRatio, maxAspectRatio);
    out.columnWidth = clampedTo(layer.columnWidth, minColumnWidth, maxColumnWidth);
    out.x = clampedTo(layer.x, minPosition, maxPosition);
    out.y = clampedTo(layer.y, minPosition, maxPosition);
    out.size = clampedTo(layer.size, minSize, maxSize);
    for (CameraLayoutOverride& o : out.layoutOverrides) {
        o.x = clampedTo(o.x, minPosition, maxPosition);
        o.y = clampedTo(o.y, minPosition, maxPosition);
        o.size = clampedTo(o.size, minSize, maxSize);
        o.aspectRatio = clampedTo(o.aspectRatio, minAspectRatio, maxAspectRatio);
        o.columnWidth = clampedTo(o.columnWidth, minColumnWidth, maxColumnWidth);
        // The comparison form makes a NaN start fail the test and become 0; a start of -2 also
        // becomes 0.
        o.range.start = o.range.start > 0 ? o.range.start : 0;  // NaN -> 0
        // After the line above the start is never NaN, so this negated test catches a NaN end as
        // well as a reversed one: a range of 5...3 becomes 5...5.
        if (!(o.range.end >= o.range.start)) o.range.end = o.range.start;  // NaN -> start
    }
    return out;
}

std::optional<CameraLayoutOverride> CameraLayerLogic::override(double t, const CameraLayer& layer) {
    // Walking backwards returns the last matching override first, which is what makes later
    // entries win over earlier ones.
    for (auto it = layer.layoutOverrides.rbegin(); it != layer.layoutOverrides.rend(); ++it)
        if (it->range.start <= t && t <= it->range.end) return *it;
    return std::nullopt;
}

CameraLayer CameraLayerLogic::toggleHidden(const CameraLayer& layer, const TimeRange& range) {
    CameraLayer out = layer;
    std::vector<TimeRange> touching;
    for (const TimeRange& hidden : layer.hiddenRanges)
        if (hidden.start <= range.end && hidden.end >= range.start) touching.push_back(hidden);

    if (!touching.empty()) {
        // Removal compares whole ranges with TimeRange's ==, so every stored range equal to a
        // touching one is removed too.
        std::erase_if(out.hiddenRanges, [&](const TimeRange& hidden) {
            return std::find(touching.begin(), touching.end(), hidden) != touching.end();
        });
        return out;
    }

    // Stable insertion sort by start: safe for any numbers, NaN included, and the
    // list is a handful of ranges.
    out.hiddenRanges.push_back(range);
    // Example: hidden [1,2],[8,9] with [5,6] appended; at i = 2 [8,9] shifts right and [5,6] lands
    // at index 1. A NaN start never compares less, so it stays in place.
    for (std::size_t i = 1; i < out.hiddenRanges.size(); ++i) {
        const TimeRange moving = out.hiddenRanges[i];
        std::size_t j = i;
        for (; j > 0 && moving.start < out.hiddenRanges[j - 1].start; --j) out.hiddenRanges[j] = out.hiddenRanges[j - 1];
        out.hiddenRanges[j] = moving;
    }
    return out;
}

}  // namespace brivel
