// The screen recorder's samples: each frame handed from the stream to the output queue, its
// privacy burnt in and written to the open chunk.

#include "ScreenTrackRecorderLive.h"

#include "ScreenTrackRecorderLiveChunk.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace brivel {

void ScreenTrackRecorderLive::enqueueFrame(ScreenFrame frame, int generation) {
    bool full = false;
    std::optional<Nanoseconds> refersTo;  // of an idle frame: the picture it says is unchanged
    std::shared_ptr<ScreenElementPrivacyProviding> watcher;
    {
        std::lock_guard lock(stateLock);
        watcher = grabWatcher;
    }
    // Where the picked elements' windows are as the picture is grabbed: the frame may be blurred
    // much later on a busy machine, and they may have moved by then.
    if (watcher) watcher->frameGrabbed(std::chrono::duration<double>(frame.captureTime).count());
    {
        std::lock_guard lock(stateLock);
        if (generation != streamGeneration) return;
        if (!writing) {
            // Prepared, not started: nothing is written yet. The last picture is kept, for a
            // still screen sends no new one after the start, only word that it is unchanged.
            if (frame.status == ScreenFrame::Status::complete && frame.picture) preparedPicture = frame.picture;
            return;
        }
        if (preparedPicture) {
            if (frame.status == ScreenFrame::Status::idle) {
                frame.status = ScreenFrame::Status::complete;
                frame.picture = preparedPicture;
            }
            preparedPicture.reset();
        }
        // The encoder is behind: drop and count instead of queueing without bound.
        full = frame.status == ScreenFrame::Status::complete && queuedFrames >= encoderPace.limit();
        if (frame.status == ScreenFrame::Status::complete) encoderPace.frameArrived(queuedFrames, full);
        if (!full) ++queuedFrames;
        if (frame.status == ScreenFrame::Status::complete) lastCompleteFrameCaptureTime = frame.captureTime;
        // A picture turned away is not written, but it is the screen as it is then: the words that
        // the screen is unchanged that follow refer to it. The newest one is kept.
        if (frame.status == ScreenFrame::Status::complete && frame.picture) {
            lastDeliveredPicture = frame.captureTime;
            if (full) skippedPicture = frame;
        } else {
            refersTo = lastDeliveredPicture;
        }
    }
    if (full) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    const Nanoseconds period = nanosecondsPerSecond / configuration.fps;
    outputQueue.async([this, frame = std::move(frame), period, refersTo, queuedAt = monotonicNanoseconds()] {
        int waiting;
        std::optional<ScreenFrame> skipped;
        const bool complete = frame.status == ScreenFrame::Status::complete && frame.picture;
        {
            std::lock_guard lock(stateLock);
            waiting = --queuedFrames;
            if (skippedPicture && (complete ? skippedPicture->captureTime < frame.captureTime
                                            : refersTo && skippedPicture->captureTime == *refersTo))
                skipped = std::exchange(skippedPicture, std::nullopt);
        }
        encoderPace.adjust(waiting);
        switchStalls.frameWaited(monotonicNanoseconds() - queuedAt, waiting);
        if (discarding) return;
        if (complete) {
            rawPictureGrabbedAt = frame.captureTime;
            rawPictureState = RawPictureState::written;
        } else if (skipped) {
            // Word that the screen is unchanged since a picture that was turned away: that picture
            // is the screen now, and it goes out with this word.
            MediaSample raw;
            raw.presentationTime = skipped->captureTime;
            raw.duration = period;
            raw.video = skipped->picture;
            lastRawPrivacyFrame = std::move(raw);
            rawPictureGrabbedAt = skipped->captureTime;
            rawPictureState = RawPictureState::unwritten;
        } else if (refersTo && rawPictureGrabbedAt != refersTo) {
            // ... since a picture turned away and already replaced by a newer one turned away: the
            // last picture written is not the screen any more, and is not sent again.
            rawPictureState = RawPictureState::outdated;
        }
        MediaSample sample;
        sample.presentationTime = frame.captureTime;
        sample.duration = period;
        sample.video = frame.picture;
        handleVideo(sample, complete);
    });
}

void ScreenTrackRecorderLive::handleVideo(const MediaSample& frame, bool complete) {
    if (complete) lastRawPrivacyFrame = frame;
    Nanoseconds offset{0};
    {
        std::lock_guard lock(stateLock);
        if (frame.presentationTime) {
            const std::optional<Nanoseconds> judged = pauses.offsetAt(*frame.presentationTime);
            if (!judged) return;  // captured while paused
            offset = *judged;
        } else if (pauses.isPaused()) {
            return;
        }
    }
    reportHealth(CaptureHealthEvent::heartbeat(CaptureTrack::screen));
    if (!complete) {
        if (frame.presentationTime) {
            resendForIdle(*frame.presentationTime);
            keepStillScreenGoing(*frame.presentationTime - offset, offset);
        }
        return;
    }
    const std::optional<std::vector<PrivacyRegion>> elements = elementRegions(frame.presentationTime);
    if (!elements) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    refreshAnnotations(&frame);
    std::optional<MediaSample> done = processed(frame, *elements);
    if (!done) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    lastCompleteVideoBuffer = done;
    lastAppliedElementRegions = *elements;
    if (!done->presentationTime) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    const Nanoseconds normalized = *done->presentationTime - offset;
    reportHealth(CaptureHealthEvent::sample(CaptureTrack::screen, std::max<std::int64_t>(0, done->byteCount())));
    if (!activeChunk) return;
    // A switch holds the frames behind it until this frame, the new file's first, is written.
    bool switched = false;
    const Nanoseconds switchBegan = monotonicNanoseconds();
    if (activeChunk->isDue(normalized)) {
        const ChunkPtr before = activeChunk;
        rotate(normalized, offset);
        switched = activeChunk != before;
    }
    const auto switchEnds = [&] {
        if (switched) switchStalls.switched(monotonicNanoseconds() - switchBegan);
    };
    if (!activeChunk) return;
    Chunk& chunk = *activeChunk;
    startChunkIfNeeded(chunk, normalized, offset);
    if (!audioBeforeFirstFrame.empty()) replayAudioBeforeFirstFrame();
    if ((chunk.normalizedStartPTS && normalized < *chunk.normalizedStartPTS) ||
        (chunk.lastNormalizedPTS && normalized <= *chunk.lastNormalizedPTS) || !chunk.writer->isReadyForMoreMediaData()) {
        switchEnds();
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    std::optional<MediaSample> copy = done->shifted(offset + *chunk.normalizedStartPTS);
    if (!copy) {
        switchEnds();
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    const bool appended = chunk.writer->append(*copy);
    switchEnds();
    if (appended) {
        chunk.lastNormalizedPTS = chunk.lastNormalizedPTS ? std::max(*chunk.lastNormalizedPTS, normalized) : normalized;
        chunk.lastPicture = std::move(copy);
    } else {
        reportHealth(CaptureHealthEvent::failed(CaptureTrack::screen, chunk.writer->error().value_or("screen append failed")));
    }
}

void ScreenTrackRecorderLive::resendForIdle(Nanoseconds idleTime) {
    if (!lastRawPrivacyFrame || rawPictureState == RawPictureState::outdated) return;
    bool resend = rawPictureState == RawPictureState::unwritten ||
                  (annotationProvider &&
                   (!appliedAnnotationRevision || *appliedAnnotationRevision != annotationProvider->annotationRevision()));
    if (!resend) {
        if (!elementPrivacyProvider) return;
        const auto answer = elementRegions(std::nullopt);
        if (!answer) return;
        if (lastAppliedElementRegions && *lastAppliedElementRegions == *answer) return;
        resend = true;
    }
    if (!lastRawPrivacyFrame->presentationTime) return;
    std::optional<MediaSample> copy = lastRawPrivacyFrame->shifted(*lastRawPrivacyFrame->presentationTime - idleTime);
    if (!copy) return;
    rawPictureState = RawPictureState::written;
    handleVideo(*copy, true);
}

}  // namespace brivel
