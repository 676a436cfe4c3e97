#pragma once
// Burns privacy regions and the drawing-tools overlay into live screen frames.
//
// Output frames come from a pool of BGRA frames of the input's size that lives
// across frames and is rebuilt only when the size changes. At most six output
// frames may be in use downstream at once: while six are held, further frames
// are not processed (process returns none) instead of allocating more memory.
//
// One processor is used from one thread at a time (the screen recorder's output
// queue): process and the overlay are not locked. Output frames may be released
// on any thread.

#include "AnnotationRenderer.h"
#include "Foundation/FramePool.h"
#include "Foundation/VideoFrame.h"

#include "EditModel/PrivacyRegion.h"

#include <QImage>

#include <memory>
#include <optional>
#include <vector>

namespace brivel {

class RecordingPrivacyProcessor {
public:
    static constexpr int allocationThreshold = 6;

    RecordingPrivacyProcessor();
    ~RecordingPrivacyProcessor();
    RecordingPrivacyProcessor(const RecordingPrivacyProcessor&) = delete;
    RecordingPrivacyProcessor& operator=(const RecordingPrivacyProcessor&) = delete;

    // Composited over every processed frame; set by the owner whenever the drawings or
    // the frame size change.
    std::optional<AnnotationOverlay> overlay;

    // With no regions and no overlay: a new reference to the same frame (no copy, no
    // rendering). Otherwise a new BGRA frame from the pool holding the input with every
    // given region applied, whatever its start and end (choosing the live regions is the
    // caller's job), then the overlay, with the input's time stamps, duration and time
    // base. None when the frame has no picture in a readable format, or no output frame
    // is free. The input frame is never changed.
    VideoFramePtr process(const AVFrame& frame, const std::vector<PrivacyRegion>& regions);

    // Output frames of the current pool still in use downstream.
    int framesInUse() const;

private:
    std::unique_ptr<FramePool> pool;
};

}  // namespace brivel
