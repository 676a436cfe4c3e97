#include "CameraTrackRecorderLive.h"

#include "StopStage.h"

#include "Foundation/FileLog.h"
#include "Platform/ThreadPriority.h"

#include <algorithm>
#include <stdexcept>

#include <system_error>
#include <thread>

namespace brivel {

namespace {

// The encoder's nice values beside the screen: below the screen's encoders (5),
// which are below ordinary work, so that the camera's encoding waits for them,
// for the display server and for the grabs. While frames pile up it catches up
// level with the screen's encoders at rest (still below them while they catch
// up themselves, at 0: ahead of them, a take with 8 busy processes beside it
// dropped screen frames for want of encoder time); with half a second of frames
// waiting, level with ordinary work, so that the frames it never drops do not
// pile up and a take's stop, which waits for all of them, has few to write.
// Where the system would not let it come back up, it does not give way at all,
// and the picture of a camera-only take never does.
constexpr int encoderNiceValue = 10;
constexpr int encoderCatchUpNiceValue = 5;
constexpr int encoderRescueNiceValue = 0;

// Frames waiting that mean the encoder is behind (a quarter of a second at 30
// frames a second): it catches up and the next chunk is encoded a step faster.
// Half a second of them: the fastest at once, and the rescue priority.
constexpr int behindFrames = 8;
constexpr int farBehindFrames = 15;

// The most frames that may wait for the encoder: two seconds of them, as far as
// 256 MiB of pictures allow (at least 8). Past that a frame is dropped and
// counted: a machine too busy to encode even at ordinary priority must not
// hold the take's pictures in memory until it runs out of it.
constexpr int mostFramesToWait = 60;
constexpr int fewestFramesToWait = 8;
constexpr std::int64_t waitingPictureBytes = std::int64_t(256) << 20;

int framesAllowedToWait(std::int64_t frameBytes) {
    if (frameBytes <= 0) return mostFramesToWait;
    return static_cast<int>(std::clamp<std::int64_t>(waitingPictureBytes / frameBytes, fewestFramesToWait, mostFramesToWait));
}

// Two threads keep up with a 1080p camera; each thread more costs more than it
// gives on a busy machine (x264's slices at 720p: 6 ms of work a frame on two
// threads, 9 ms on as many as it chooses for eight cores).
constexpr int encoderThreads = 2;

// How long a stop waits for a frame from after the take's end: a few frames'
// time, for a camera gone dark.
constexpr double cameraEndWaitSeconds = 0.25;

CameraSessionHub& requiredHub(CameraSessionHub* hub) {
    if (!hub) throw std::invalid_argument("CameraTrackRecorderLive: no camera hub");
    return *hub;
}

RollingChunkWriter::Options writerOptions(RecordingTrack logicalTrack, CaptureTrack healthTrack,
                                          const CameraTrackRecorderLive::Dependencies& dependencies,
                                          std::function<MediaChunkFormat(const MediaSample&)> formatFor) {
    RollingChunkWriter::Options options;
    options.track = logicalTrack;
    options.healthTrack = healthTrack;
    options.deviceWord = "camera";
    options.chunkEnd = RollingChunkWriter::ChunkEnd::atLastSample;
    options.formatFor = std::move(formatFor);
    options.writers = dependencies.writers ? dependencies.writers : std::make_shared<MediaChunkWriterFactoryLive>();
    options.clock = dependencies.clock;
    options.finishQueueLabel = "recorder.camera.finisher";
    return options;
}

}  // namespace

std::int64_t CameraTrackRecorderLive::bitRate(int width, int height) {
    const std::int64_t bits = static_cast<std::int64_t>(width) * height * 10;
    return std::min<std::int64_t>(32'000'000, std::max<std::int64_t>(8'000'000, bits));
}

CameraTrackRecorderLive::CameraTrackRecorderLive(std::optional<std::string> deviceID, RecordingTrack logicalTrack,
                                                 CaptureTrack healthTrack, Dependencies dependencies)
    : RollingTrackRecorder(writerOptions(logicalTrack, healthTrack, dependencies,
                                         [this](const MediaSample& first) { return chunkFormat(first); })),
      deviceID(std::move(deviceID)),
      healthTrack(healthTrack),
      besideScreen(logicalTrack != RecordingTrack::screen),
      hub(requiredHub(dependencies.hub)),
      firstSampleSeconds(dependencies.firstSampleSeconds),
      clock(dependencies.clock) {
    relay->recorder = this;
    // The encoders are opened on the writer queue: their threads take its priority. It gives
    // way only once the take runs (adjustEncoderPriority): a start waits for its first frame.
    if (besideScreen)
        sampleQueue.async([this] { encoderGivesWay = niceValueCanComeBack(encoderNiceValue, encoderRescueNiceValue); });
}

CameraTrackRecorderLive::~CameraTrackRecorderLive() { relay->detach(); }

CameraTrackRecorderLive* CameraTrackRecorderLive::Relay::enter() {
    std::lock_guard guard(mutex);
    if (recorder) ++borrowed;
    return recorder;
}

void CameraTrackRecorderLive::Relay::leave() {
    std::lock_guard guard(mutex);
    if (--borrowed == 0) idle.notify_all();
}

void CameraTrackRecorderLive::Relay::detach() {
    std::unique_lock guard(mutex);
    recorder = nullptr;
    idle.wait(guard, [this] { return borrowed == 0; });  // a frame being handed over
}

std::shared_ptr<CameraCaptureSession> CameraTrackRecorderLive::captureSession() const { return hub.captureSession(); }

void CameraTrackRecorderLive::setPreviewAttachment(PreviewAttachment hook) {
    std::lock_guard guard(hookLock);
    previewAttachment = std::move(hook);
}

void CameraTrackRecorderLive::setPreviewFrameHandler(PreviewFrameHandler hook) {
    std::lock_guard guard(hookLock);
    previewFrameHandler = std::move(hook);
}

void CameraTrackRecorderLive::start(const std::filesystem::path& outputPath) {
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);
    discarding = false;
    starting = true;
    stopping = false;
    captureEnd.reset();
    sampleQueue.sync([&] {
        writer.reset(outputPath);
        mostFramesWaiting = 0;
        encoderSpeedStep = 0;
    });
    try {
        lease = hub.acquire(deviceID);
        if (!lease) throw RecordingError::deviceUnavailable("camera: cannot open the device");
        const std::shared_ptr<CameraCaptureSession> session = lease->session();

        PreviewAttachment attach;
        {
            std::lock_guard guard(hookLock);
            attach = previewAttachment;
        }
        if (attach) {
            attach(session);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }

        // Both slots take one lock at a time and call out with none held.
        lease->setFrameHandler([relay = relay](const SharedVideoFrame& frame) {
            CameraTrackRecorderLive* self = relay->enter();
            if (!self) return;
            PreviewFrameHandler hook;
            {
                std::lock_guard hooks(self->hookLock);
                hook = self->previewFrameHandler;
            }
            relay->leave();
            if (hook) hook(frame);
        });
        lease->setSampleBufferHandler([relay = relay](const MediaSample& sample) {
            CameraTrackRecorderLive* self = relay->enter();
            if (!self) return;
            if (sample.presentationTime && self->captureEnd.passes(*sample.presentationTime)) {
                relay->leave();  // after the take's end
                return;
            }
            const std::int64_t bytes = sample.byteCount();
            const HealthReporter report = self->writer.currentHealthReporter();
            const bool waitingRoomFull = self->framesWaiting.load() >= framesAllowedToWait(bytes);
            if (waitingRoomFull) {
                if (!self->droppingForEncoder.exchange(true))
                    FileLog::log("CameraTrackRecorderLive: the encoder is too far behind, frames are dropped");
            } else {
                self->droppingForEncoder = false;
                ++self->framesWaiting;
                self->sampleQueue.async([self, sample] { self->consume(sample); });
            }
            const CaptureHealthEvent event = waitingRoomFull ? CaptureHealthEvent::dropped(self->healthTrack, 1)
                                                             : CaptureHealthEvent::sample(self->healthTrack, bytes);
            relay->leave();
            if (report) report(event);
        });
        lease->lockGraphForRecording();
        writer.reportHealth(CaptureHealthEvent::connected(healthTrack, true));
        writer.waitForFirstSample(firstSampleSeconds, RecordingError::deviceUnavailable("camera: no video frames"));
    } catch (...) {
        const std::exception_ptr caught = std::current_exception();
        writer.reportHealth(CaptureHealthEvent::failed(healthTrack, RollingChunkWriter::describe(caught)));
        cleanUpAfterStartFailure();
        try {
            std::rethrow_exception(caught);
        } catch (const RecordingError&) {
            throw;
        } catch (const std::exception& e) {
            throw RecordingError::deviceUnavailable(std::string("camera: ") + e.what());
        }
    }
}

void CameraTrackRecorderLive::emptyCameraSlots() {
    if (!lease) return;
    lease->setSampleBufferHandler(nullptr);
    lease->setFrameHandler(nullptr);
}

void CameraTrackRecorderLive::cleanUpAfterStartFailure() {
    emptyCameraSlots();
    sampleQueue.sync([this] { writer.sealActive(); });
    releaseCameraSession();
}

// The camera closes once no other client holds it (the hub does it, on its own queue).
void CameraTrackRecorderLive::releaseCameraSession() {
    if (lease) {
        lease->unlockGraphForRecording();
        lease.reset();
    }
    writer.reportHealth(CaptureHealthEvent::connected(healthTrack, false));
}

void CameraTrackRecorderLive::discard(std::stop_token cancel) {
    discarding = true;
    stop(cancel);
}

void CameraTrackRecorderLive::stopComing() {
    captureEnd.mark(nanosecondsOf(clock()));
    // The stop waits for every frame still waiting and for the last chunk's seal: the
    // encoder stops giving way as soon as the take's stop begins, and writes what waits
    // while the screen stops, not once the frames before the seal are through (with two
    // seconds of them waiting at the lowest priority on a busy machine, the stop took
    // seconds). Refused where it never gave way, which changes nothing; the writer
    // queue's next step settles its level.
    stopping = true;
    setNiceValueOfThreadsNamed(SerialQueue::threadName(sampleQueue.label()), encoderRescueNiceValue);
}

void CameraTrackRecorderLive::stop(std::stop_token cancel) {
    stopComing();
    // The frames captured before the end are handed over by the time one from after
    // it comes (a camera gone dark sends none: the wait is short). A take thrown
    // away waits for nothing.
    if (!discarding) captureEnd.waitUntilPassed(cameraEndWaitSeconds, cancel);
    emptyCameraSlots();
    // The camera has nothing more to give: it is given back (and, with no other client, stops
    // with the capture thread's conversions) before the frames still waiting are written.
    releaseCameraSession();
    sampleQueue.sync([this] {
        adjustEncoderPriority(framesWaiting);
        if (discarding)
            writer.discardActive();
        else
            writer.sealActive(captureEnd.moment());
    });
    withStopStageTimeout(5.0, [&](std::stop_token stage) {
        if (!writer.waitForSeals(stage, cancel)) throw StopStageTimeoutError{};
    });
}

// H.264 High at the size of the chunk's first frame (1280x720 without one), 30
// frames per second expected, a key frame at least every 60; a step faster than
// the chunk before when frames piled up for it.
MediaChunkFormat CameraTrackRecorderLive::chunkFormat(const MediaSample& first) {
    if (mostFramesWaiting >= farBehindFrames) {
        encoderSpeedStep = VideoChunkFormat::maxSpeedStep;
    } else if (mostFramesWaiting >= behindFrames) {
        encoderSpeedStep = std::min(VideoChunkFormat::maxSpeedStep, encoderSpeedStep + 1);
    }
    if (mostFramesWaiting >= behindFrames) {
        FileLog::log("CameraTrackRecorderLive.rotate: " + std::to_string(mostFramesWaiting) +
                     " frames waited for the encoder, the next chunks encode at speed step " +
                     std::to_string(encoderSpeedStep));
    }
    mostFramesWaiting = 0;
    const int width = first.video ? first.video->width : 1280;
    const int height = first.video ? first.video->height : 720;
    VideoChunkFormat format{width, height, bitRate(width, height), 30, 60};
    format.speedStep = encoderSpeedStep;
    format.threads = encoderThreads;
    return format;
}

void CameraTrackRecorderLive::adjustEncoderPriority(int waiting) {
    mostFramesWaiting = std::max(mostFramesWaiting, waiting);
    if (!encoderGivesWay) return;
    // Up a level as the frames pile up, back down only once none waits; level with
    // ordinary work while a start or a stop waits on it.
    EncoderPace pace = encoderPace;
    if (starting || stopping) {
        pace = EncoderPace::rescuing;
    } else if (waiting == 0) {
        pace = EncoderPace::givingWay;
    } else if (waiting >= farBehindFrames) {
        pace = EncoderPace::rescuing;
    } else if (waiting >= behindFrames && pace == EncoderPace::givingWay) {
        pace = EncoderPace::catchingUp;
    }
    if (pace == encoderPace) return;
    encoderPace = pace;
    const int nice = pace == EncoderPace::rescuing     ? encoderRescueNiceValue
                     : pace == EncoderPace::catchingUp ? encoderCatchUpNiceValue
                                                       : encoderNiceValue;
    // The writer queue's thread and the encoder threads it started, which carry its name:
    // the track's encoder opens on this queue with the take's first frame (and again only
    // for a faster chunk) and runs across the chunks, and libx264 gives no other handle on
    // its threads than their name.
    setNiceValueOfThreadsNamed(SerialQueue::threadName(sampleQueue.label()), nice);
}

void CameraTrackRecorderLive::consume(MediaSample sample) {
    adjustEncoderPriority(--framesWaiting);
    if (discarding) return;
    if (!sample.isValid() || !sample.presentationTime) {
        writer.reportHealth(CaptureHealthEvent::dropped(healthTrack, 1));
        return;
    }
    Nanoseconds normalized{0};
    if (writer.admit(*sample.presentationTime, normalized) == RollingChunkWriter::Admission::ignored) return;
    writer.write(sample, normalized);
    if (starting && writer.startedAtHostTime()) starting = false;
}

}  // namespace brivel
