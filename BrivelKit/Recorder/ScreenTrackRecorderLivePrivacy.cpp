// The screen recorder's privacy: the fixed regions, the live element regions
// and the drawings, burnt into every frame before it is written.

#include "ScreenTrackRecorderLive.h"

#include "Foundation/FileLog.h"
#include "MediaEffects/AnnotationRenderer.h"

namespace brivel {

// An unset provider gives an empty list, not nullopt, so frames still get the other regions; only
// the provider itself can return nullopt. The capture frame is copied under stateLock so the
// provider runs without the lock held, and the grab time is passed as seconds in a double, or not
// at all.
std::optional<std::vector<PrivacyRegion>> ScreenTrackRecorderLive::elementRegions(std::optional<Nanoseconds> grabbedAt) {
    if (!elementPrivacyProvider) return std::vector<PrivacyRegion>{};
    CaptureDesktopRect frame;
    {
        std::lock_guard lock(stateLock);
        frame = privacyCaptureFrame;
    }
    std::optional<double> at;
    if (grabbedAt) at = std::chrono::duration<double>(*grabbedAt).count();
    return elementPrivacyProvider->regions(frame, configuration.captureTarget, at);
}

// Regions go in this order: the fixed ones, then a solid region of width and height 1 while the
// target is kept out, then the element regions, then the annotations' blur regions. It returns
// nullopt for a sample without video or when the processor gives no frame; otherwise it returns a
// copy of raw with only its picture replaced.
std::optional<MediaSample> ScreenTrackRecorderLive::processed(const MediaSample& raw,
                                                              const std::vector<PrivacyRegion>& elements) {
    if (!raw.video) return std::nullopt;
    std::vector<PrivacyRegion> regions = recordingPrivacyRegions;
    if (targetKeptOut) regions.push_back({.id = "kept-out", .width = 1, .height = 1, .mode = PrivacyRegion::Mode::solid});
    regions.insert(regions.end(), elements.begin(), elements.end());
    regions.insert(regions.end(), annotationBlurRegions.begin(), annotationBlurRegions.end());
    VideoFramePtr out = privacyProcessor.process(*raw.video, regions);
    if (!out) return std::nullopt;
    MediaSample result = raw;
    result.video = shareVideoFrame(std::move(out));
    return result;
}

void ScreenTrackRecorderLive::refreshAnnotations(const MediaSample* frame) {
    if (!annotationProvider || !frame || !frame->video) return;
    const std::pair<int, int> size{frame->video->width, frame->video->height};
    // The overlay is rebuilt only on a new revision or a new frame size. For example, revision 7
    // at 1920×1080 again returns here, while revision 7 at 1280×720 draws the overlay anew.
    if (appliedAnnotationRevision == annotationProvider->annotationRevision() && appliedAnnotationSize == size) return;
    CaptureDesktopRect captureFrame;
    {
        std::lock_guard lock(stateLock);
        captureFrame = privacyCaptureFrame;
    }
    const ScreenAnnotationSnapshot snapshot = annotationProvider->annotationSnapshot(captureFrame);
    appliedAnnotationRevision = snapshot.revision;
    appliedAnnotationSize = size;
    annotationBlurRegions = snapshot.blurRegions;
    privacyProcessor.overlay = AnnotationRenderer::overlay(snapshot.annotations, QSize(size.first, size.second));
}

// The provider is kept twice: as grabWatcher under stateLock, and as the element provider, which
// is set on outputQueue beside the frame work there.
void ScreenTrackRecorderLive::setElementPrivacyProvider(std::shared_ptr<ScreenElementPrivacyProviding> provider) {
    {
        std::lock_guard lock(stateLock);
        grabWatcher = provider;
    }
    outputQueue.sync([&] { elementPrivacyProvider = std::move(provider); });
}

void ScreenTrackRecorderLive::setAnnotationProvider(std::shared_ptr<ScreenAnnotationProviding> provider) {
    outputQueue.sync([&] {
        annotationProvider = std::move(provider);
        // Clearing the applied revision makes the next refresh rebuild, even if the new provider's
        // revision matches the old one.
        appliedAnnotationRevision.reset();
    });
}

void ScreenTrackRecorderLive::updatePrivacyRegions(std::vector<PrivacyRegion> regions) {
    outputQueue.sync([&] {
        recordingPrivacyRegions = std::move(regions);
        // The cached last picture is redone at once so that it shows the new regions.
        reprocessLastPicture();
    });
}

void ScreenTrackRecorderLive::reprocessLastPicture() {
    refreshAnnotations(lastRawPrivacyFrame ? &*lastRawPrivacyFrame : nullptr);
    const auto elements = elementRegions(std::nullopt);
    // When element regions cannot be had, the cached picture is dropped rather than kept with
    // regions it may lack.
    if (!elements) {
        lastCompleteVideoBuffer.reset();
    } else {
        lastCompleteVideoBuffer = lastRawPrivacyFrame ? processed(*lastRawPrivacyFrame, *elements) : std::nullopt;
    }
}

// On the restart queue, beside the restarts, which resolve the capture again with the new policy.
void ScreenTrackRecorderLive::updateCapturePrivacy(CapturePrivacyPolicy policy) {
    // The policy is stored first so that a later start resolves with it; a running stream gets its
    // exclusion lists updated now.
    restartQueue.sync([&] {
        captureSourceFactory->setPrivacy(std::move(policy));
        if (!stream) return;  // the start or restart to come resolves the capture with it
        bool keptOut = false;
        try {
            const LiveCaptureSource source = captureSourceFactory->resolve();
            stream->updateExclusions(source.filter.excludedWindowIDs, source.filter.excludedProcessIDs);
        } catch (const CaptureTargetError& error) {
            // Only the target-excluded case counts as kept out; every other failure leaves keptOut
            // false.
            keptOut = error.which() == CaptureTargetError::Case::targetExcludedByPrivacy;
            FileLog::log(std::string("ScreenTrackRecorderLive.updateCapturePrivacy: ") +
                         (keptOut ? "the captured source is kept out now; its frames go black" : error.what()));
        } catch (const std::exception& error) {
            // The screen could not be read now; the windows kept out so far stay out.
            FileLog::log(std::string("ScreenTrackRecorderLive.updateCapturePrivacy: ") + error.what());
        }
        outputQueue.sync([&] {
            // The picture is redone only when the kept-out state actually changed.
            if (keptOut == targetKeptOut) return;
            targetKeptOut = keptOut;
            reprocessLastPicture();
        });
    });
}

}  // namespace brivel
