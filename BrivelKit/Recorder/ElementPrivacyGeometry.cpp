/*
 * Clips a rectangle, then subtracts each covering rectangle from every remaining piece in turn,
 * splitting into non-overlapping bands.
 */
#include "ElementPrivacyGeometry.h"

namespace brivel {

std::vector<Rect> ElementPrivacyGeometry::subtract(const Rect& covering, const Rect& rect) {
    const std::optional<Rect> cut = rect.intersection(covering);
    if (!cut) return {rect};
    const Rect r = rect.standardized();
    std::vector<Rect> pieces;
    const auto add = [&pieces](Rect piece) {
        if (piece.width > 0 && piece.height > 0) pieces.push_back(piece);
    };
    // Top and bottom bands take the full width, left and right only the cut's height; rect
    // (0,0,10,10) minus (2,2,4,4) gives (0,0,10,2), (0,6,10,4), (0,2,2,4), (6,2,4,4).
    add({r.minX(), r.minY(), r.width, cut->minY() - r.minY()});
    add({r.minX(), cut->maxY(), r.width, r.maxY() - cut->maxY()});
    add({r.minX(), cut->minY(), cut->minX() - r.minX(), cut->height});
    add({cut->maxX(), cut->minY(), r.maxX() - cut->maxX(), cut->height});
    return pieces;
}

std::vector<Rect> ElementPrivacyGeometry::visibleRects(const Rect& rect, const Rect& clip,
                                                       const std::vector<Rect>& covering) {
    const std::optional<Rect> start = rect.intersection(clip);
    if (!start) return {};
    std::vector<Rect> pieces{*start};
    for (const Rect& cover : covering) {
        std::vector<Rect> next;
        for (const Rect& piece : pieces) {
            for (const Rect& rest : subtract(cover, piece)) next.push_back(rest);
        }
        pieces = std::move(next);
        // Once nothing is left, later covers cannot add any back.
        if (pieces.empty()) break;
    }
    return pieces;
}

}  // namespace brivel
