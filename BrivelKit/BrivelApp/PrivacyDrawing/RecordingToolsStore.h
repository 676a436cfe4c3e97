#pragma once
// Everything drawn on the screen during a take: the finished marks and blur
// rectangles, the mark being drawn, and a revision that every change raises.
// The controller and its overlays write it on the main thread; the screen
// recorder reads it on its output queue (a revision at every frame, a full
// snapshot when the revision or the frame changed).
//
// All points and rectangles are desktop pixels, origin top-left (the space
// of the recorder's capture frame); the store converts nothing.
//
// One lock guards items, active and revision; every operation takes it once
// for its whole body, except annotationSnapshot(), which takes it three times
// with the revision read first, so a snapshot is never older than its
// revision. Nothing but the clock is called under the lock.

#include "RecordingTool.h"
#include "RecordingToolColor.h"

#include "Recorder/ScreenTrackRecorderLive.h"

#include "EditModel/Geometry.h"

#include <functional>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace brivel {

class RecordingToolsStore final : public ScreenAnnotationProviding {
public:
    using Clock = std::function<double()>;  // seconds; thread-safe

    struct Stroke {
        RecordingTool tool = RecordingTool::pen;
        RecordingToolColor color;
        std::vector<Point> points;
        std::optional<double> expiresAt;  // finished laser strokes only
        bool operator==(const Stroke&) const = default;
    };
    // A finished mark or a finished blur rectangle.
    using Item = std::variant<Stroke, Rect>;

    static constexpr double minimumShapeSize = 6.0;
    static constexpr double freehandSpacing = 1.5;   // |dx| + |dy| below it adds no point
    static constexpr double laserHoldSeconds = 0.9;  // full opacity after the laser is finished
    static constexpr double laserFadeSeconds = 0.6;  // then a linear fade to nothing

    // The default clock is the host's monotonic clock.
    explicit RecordingToolsStore(Clock now = {});

    void begin(RecordingTool tool, const RecordingToolColor& color, Point at);
    void extend(Point to);
    void finish();
    void discardActive();
    // Drops the active mark and removes the newest item that is not a laser stroke.
    void undo();
    // Removes every mark. At the end of a take the revision is kept as it is, so that the take's
    // recorder goes on burning in the marks it last read to its last picture (a raised revision
    // would have it send that picture again, bare, after the user stopped).
    enum class Revision { raised, kept };
    void removeAll(Revision revision = Revision::raised);
    // Removes the newest blur rectangle holding the point.
    bool removeBlurArea(Point at);
    // Removes expired lasers; answers whether any laser is still fading.
    bool tickLasers();

    int permanentCount() const;  // items that are not laser strokes
    std::vector<Rect> blurAreas() const;
    std::optional<Rect> pendingBlurArea() const;
    bool isEmpty() const;
    std::vector<Item> items() const;
    std::optional<Stroke> active() const;
    std::vector<ScreenAnnotation> annotations(const CaptureDesktopRect& frame) const;

    std::int64_t annotationRevision() const override;
    ScreenAnnotationSnapshot annotationSnapshot(const CaptureDesktopRect& captureFrame) override;

    // No points: none; one point: a zero-size rectangle there; else the smallest rectangle holding them.
    static std::optional<Rect> bounds(const std::vector<Point>& points);

private:
    const Clock now;
    mutable std::mutex lock;  // guards the three fields below
    std::vector<Item> itemList;
    std::optional<Stroke> activeStroke;
    std::int64_t revision = 0;
};

}  // namespace brivel
