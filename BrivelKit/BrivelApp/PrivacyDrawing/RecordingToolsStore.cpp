/*
 * Keeps the marks of a take behind one mutex. begin(), extend() and finish() carry a stroke from
 * its first point to a stored item; undo(), removeAll(), removeBlurArea() and tickLasers() take
 * items away. Finished strokes and blur rectangles share one list, newest last, so undo and hit
 * tests search from the end. annotations() turns strokes into shapes normalized to a capture
 * frame, and annotationSnapshot() adds the blur rectangles, clipped and normalized to the same
 * frame.
 */
#include "RecordingToolsStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace brivel {

namespace {

bool isFreehand(RecordingTool tool) {
    // Freehand tools keep a trail of points; arrows and rectangles keep only the first and latest
    // point.
    return tool == RecordingTool::pen || tool == RecordingTool::marker || tool == RecordingTool::laser;
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool isLaser(const RecordingToolsStore::Item& item) {
    const auto* stroke = std::get_if<RecordingToolsStore::Stroke>(&item);
    return stroke && stroke->tool == RecordingTool::laser;
}

// Half-open, as the overlays hit-test: the left and top edges belong to the rectangle.
bool contains(const Rect& r, Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

}  // namespace

// An empty clock is replaced with the steady clock, so now() can always be called.
RecordingToolsStore::RecordingToolsStore(Clock now) : now(now ? std::move(now) : Clock(monotonicSeconds)) {}

std::optional<Rect> RecordingToolsStore::bounds(const std::vector<Point>& points) {
    if (points.empty()) return std::nullopt;
    // Seeded from the first point, so a single point (5, 5) gives {5, 5, 0, 0}.
    double minX = points.front().x, maxX = minX, minY = points.front().y, maxY = minY;
    for (const Point& p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

void RecordingToolsStore::begin(RecordingTool tool, const RecordingToolColor& color, Point at) {
    std::lock_guard guard(lock);
    // A new begin() replaces any unfinished stroke without storing it.
    activeStroke = Stroke{tool, color, {at}, std::nullopt};
    ++revision;
}

void RecordingToolsStore::extend(Point to) {
    std::lock_guard guard(lock);
    if (activeStroke && !activeStroke->points.empty()) {
        std::vector<Point>& points = activeStroke->points;
        if (isFreehand(activeStroke->tool)) {
            const Point last = points.back();
            // Points closer than freehandSpacing in |dx| + |dy| are dropped. From (10, 10), a move
            // to (11, 10) adds nothing (distance 1), but (11, 11) is kept (distance 2).
            if (std::abs(to.x - last.x) + std::abs(to.y - last.y) >= freehandSpacing) points.push_back(to);
        } else {
            // Shapes keep only the start and the latest point.
            points = {points.front(), to};
        }
    }
    // The revision rises even when no point was added or no stroke is active.
    ++revision;
}

void RecordingToolsStore::finish() {
    std::lock_guard guard(lock);
    // exchange() clears the active stroke in the same step, so a stroke is finished only once.
    if (std::optional<Stroke> stroke = std::exchange(activeStroke, std::nullopt)) {
        const std::optional<Rect> box = bounds(stroke->points);
        switch (stroke->tool) {
        case RecordingTool::pen:
        case RecordingTool::marker:
            itemList.emplace_back(std::move(*stroke));
            break;
        case RecordingTool::arrow:
        case RecordingTool::rectangle:
            // Shapes need one side of at least minimumShapeSize: a 10×2 arrow is kept, but a 4×4
            // one is dropped.
            if (box && std::max(box->width, box->height) >= minimumShapeSize) itemList.emplace_back(std::move(*stroke));
            break;
        case RecordingTool::laser:
            // A laser expires 0.9 + 0.6 = 1.5 seconds after it is finished.
            stroke->expiresAt = now() + laserHoldSeconds + laserFadeSeconds;
            itemList.emplace_back(std::move(*stroke));
            break;
        case RecordingTool::blurArea:
            // Blur areas need both sides of at least minimumShapeSize and are stored as their
            // bounding rectangle alone.
            if (box && box->width >= minimumShapeSize && box->height >= minimumShapeSize) itemList.emplace_back(*box);
            break;
        }
    }
    ++revision;
}

void RecordingToolsStore::discardActive() {
    std::lock_guard guard(lock);
    activeStroke.reset();
    ++revision;
}

void RecordingToolsStore::undo() {
    std::lock_guard guard(lock);
    activeStroke.reset();
    // Lasers are skipped; they leave only through tickLasers() or removeAll().
    const auto newest = std::find_if(itemList.rbegin(), itemList.rend(), [](const Item& i) { return !isLaser(i); });
    // std::next(it).base() turns the reverse iterator into the forward iterator of the same
    // element.
    if (newest != itemList.rend()) itemList.erase(std::next(newest).base());
    ++revision;
}

void RecordingToolsStore::removeAll(Revision change) {
    std::lock_guard guard(lock);
    itemList.clear();
    activeStroke.reset();
    if (change == Revision::raised) ++revision;
}

bool RecordingToolsStore::removeBlurArea(Point at) {
    std::lock_guard guard(lock);
    // Searched from the newest, so among overlapping rectangles the one added last is removed
    // first.
    const auto hit = std::find_if(itemList.rbegin(), itemList.rend(), [&](const Item& i) {
        const auto* rect = std::get_if<Rect>(&i);
        return rect && contains(*rect, at);
    });
    if (hit == itemList.rend()) return false;
    itemList.erase(std::next(hit).base());
    ++revision;
    return true;
}

bool RecordingToolsStore::tickLasers() {
    std::lock_guard guard(lock);
    const double t = now();
    const std::size_t before = itemList.size();
    std::erase_if(itemList, [&](const Item& i) {
        const auto* stroke = std::get_if<Stroke>(&i);
        // Only finished lasers carry expiresAt; one expiring exactly at t is removed.
        return stroke && stroke->tool == RecordingTool::laser && stroke->expiresAt && *stroke->expiresAt <= t;
    });
    const bool fading = std::any_of(itemList.begin(), itemList.end(), isLaser);
    // While any laser is fading, each tick raises the revision, so the recorder fetches a snapshot
    // with the lower opacity.
    if (fading || itemList.size() < before) ++revision;
    return fading;
}

int RecordingToolsStore::permanentCount() const {
    std::lock_guard guard(lock);
    return static_cast<int>(std::count_if(itemList.begin(), itemList.end(), [](const Item& i) { return !isLaser(i); }));
}

std::vector<Rect> RecordingToolsStore::blurAreas() const {
    std::lock_guard guard(lock);
    std::vector<Rect> areas;
    for (const Item& item : itemList)
        if (const auto* rect = std::get_if<Rect>(&item)) areas.push_back(*rect);
    return areas;
}

std::optional<Rect> RecordingToolsStore::pendingBlurArea() const {
    std::lock_guard guard(lock);
    if (!activeStroke || activeStroke->tool != RecordingTool::blurArea) return std::nullopt;
    return bounds(activeStroke->points);
}

bool RecordingToolsStore::isEmpty() const {
    std::lock_guard guard(lock);
    return itemList.empty() && !activeStroke;
}

std::vector<RecordingToolsStore::Item> RecordingToolsStore::items() const {
    std::lock_guard guard(lock);
    return itemList;
}

std::optional<RecordingToolsStore::Stroke> RecordingToolsStore::active() const {
    std::lock_guard guard(lock);
    return activeStroke;
}

std::vector<ScreenAnnotation> RecordingToolsStore::annotations(const CaptureDesktopRect& r) const {
    std::vector<ScreenAnnotation> result;
    // Checked before locking. A zero or NaN size would divide by zero below, so such frames give
    // no annotations.
    if (!(r.width > 0) || !(r.height > 0)) return result;
    std::lock_guard guard(lock);
    const double t = now();
    const auto convert = [&](const Stroke& stroke) {
        ScreenAnnotation a;
        switch (stroke.tool) {
        case RecordingTool::arrow: a.shape = ScreenAnnotation::Shape::arrow; break;
        case RecordingTool::rectangle: a.shape = ScreenAnnotation::Shape::rectangle; break;
        default: a.shape = ScreenAnnotation::Shape::freehand; break;
        }
        // Points are normalized to the frame: (1060, 540) in a 1920×1080 frame at (100, 0) gives
        // (0.5, 0.5).
        for (const Point& p : stroke.points) a.points.push_back({(p.x - r.x) / r.width, (p.y - r.y) / r.height});
        a.red = stroke.color.red;
        a.green = stroke.color.green;
        a.blue = stroke.color.blue;
        a.opacity = stroke.tool == RecordingTool::marker ? 0.4 : 1.0;
        if (stroke.expiresAt) {
            // Full opacity until the last laserFadeSeconds, then linear: 0.3 s before expiry gives
            // 0.5. Past expiry, or on NaN, it clamps to 0.
            double fade = (*stroke.expiresAt - t) / laserFadeSeconds;
            if (!(fade >= 0)) fade = 0;
            a.opacity *= std::min(fade, 1.0);
        }
        double width = 4;
        if (stroke.tool == RecordingTool::marker) width = 18;
        if (stroke.tool == RecordingTool::arrow || stroke.tool == RecordingTool::laser) width = 5;
        // Widths are in desktop pixels and normalized by frame height: 5 px in a frame 1080 high
        // gives about 0.0046.
        a.lineWidth = width / r.height;
        a.glow = stroke.tool == RecordingTool::laser;
        result.push_back(std::move(a));
    };
    for (const Item& item : itemList)
        if (const auto* stroke = std::get_if<Stroke>(&item)) convert(*stroke);
    // The stroke being drawn is included too, except a blur drag, which is reported by
    // pendingBlurArea().
    if (activeStroke && activeStroke->tool != RecordingTool::blurArea) convert(*activeStroke);
    return result;
}

std::int64_t RecordingToolsStore::annotationRevision() const {
    std::lock_guard guard(lock);
    return revision;
}

ScreenAnnotationSnapshot RecordingToolsStore::annotationSnapshot(const CaptureDesktopRect& r) {
    ScreenAnnotationSnapshot snapshot;
    snapshot.revision = annotationRevision();
    const std::vector<Rect> areas = blurAreas();
    const Rect frame{r.x, r.y, r.width, r.height};
    for (std::size_t i = 0; i < areas.size(); ++i) {
        // A frame without a positive size yields no blur regions.
        if (!(r.width > 0) || !(r.height > 0)) break;
        // Areas outside the frame are skipped; partial overlaps are clipped before normalizing.
        const std::optional<Rect> c = areas[i].intersection(frame);
        if (!c) continue;
        PrivacyRegion region;
        // Ids follow the position in the list of blur areas, so removing one renumbers the areas
        // after it.
        region.id = "tools-blur-" + std::to_string(i);
        region.x = (c->minX() - r.x) / r.width;
        region.y = (c->minY() - r.y) / r.height;
        region.width = c->width / r.width;
        region.height = c->height / r.height;
        region.mode = PrivacyRegion::Mode::blur;
        region.strength = 28;
        region.start = 0;
        snapshot.blurRegions.push_back(std::move(region));
    }
    snapshot.annotations = annotations(r);
    return snapshot;
}

}  // namespace brivel
