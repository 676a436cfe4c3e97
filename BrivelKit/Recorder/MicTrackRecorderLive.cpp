/*
 * Records the microphone into rolling AAC chunks. start() resets the writer, opens the capture on
 * the session queue and waits for a first block; the capture thread's take() passes each block to
 * the writer queue, where consume() reports its health and writes it. stopComing() marks the
 * take's end, after which take() drops later blocks and queues the capture's stop once. stop()
 * waits briefly for that end, closes the capture, seals the active chunk and waits up to five
 * seconds for the seals. A lost device is reported once per start.
 */
#include "MicTrackRecorderLive.h"

#include "CaptureHealthAudioLevel.h"
#include "StopStage.h"

#include <system_error>

namespace brivel {

namespace {

// Writer options for the microphone: chunks end after their last sample, and an empty writer
// factory falls back to the live one.
RollingChunkWriter::Options writerOptions(const MicTrackRecorderLive::Dependencies& dependencies) {
    RollingChunkWriter::Options options;
    options.track = RecordingTrack::microphone;
    options.healthTrack = CaptureTrack::microphone;
    options.deviceWord = "microphone";
    options.chunkEnd = RollingChunkWriter::ChunkEnd::afterLastSample;
    // AAC at 48 kHz, 128 kbit/s, with the channels of the chunk's first block.
    options.formatFor = [](const MediaSample& first) {
        // A first block without audio or with fewer than one channel gives a mono chunk; a stereo
        // block gives a two-channel 48 kHz chunk.
        const int channels = first.audio && first.audio->channels >= 1 ? first.audio->channels : 1;
        return MediaChunkFormat{AudioChunkFormat{48000, channels, 128000}};
    };
    options.writers = dependencies.writers ? dependencies.writers : std::make_shared<MediaChunkWriterFactoryLive>();
    options.clock = dependencies.clock;
    options.finishQueueLabel = "recorder.microphone.finisher";
    return options;
}

// Turns whatever start threw into a RecordingError: capture errors become device-unavailable or
// permission-denied by kind, and anything else becomes device-unavailable with its message where
// it has one.
RecordingError startError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RecordingError& e) {
        return e;
    } catch (const AudioCaptureError& e) {
        switch (e.kind) {
        case AudioCaptureError::Kind::notFound: return RecordingError::deviceUnavailable("microphone: device not found");
        case AudioCaptureError::Kind::accessDenied: return RecordingError::permissionDenied("mic");
        case AudioCaptureError::Kind::cannotOpen: return RecordingError::deviceUnavailable("microphone: cannot open the device");
        // unavailable falls through so the capture's own message is kept.
        case AudioCaptureError::Kind::unavailable: break;
        }
        return RecordingError::deviceUnavailable("microphone: " + e.message);
    } catch (const std::exception& e) {
        return RecordingError::deviceUnavailable(std::string("microphone: ") + e.what());
    } catch (...) {
        return RecordingError::deviceUnavailable("microphone");
    }
}

// How long a stop waits for a block from after the take's end: several blocks'
// time, for an input gone silent.
constexpr double micEndWaitSeconds = 0.5;

}  // namespace

MicTrackRecorderLive::MicTrackRecorderLive(std::optional<std::string> deviceID)
    : MicTrackRecorderLive(std::move(deviceID), Dependencies{}) {}

MicTrackRecorderLive::MicTrackRecorderLive(std::optional<std::string> deviceID, Dependencies dependencies)
    : RollingTrackRecorder(writerOptions(dependencies)),
      deviceID(std::move(deviceID)),
      capture(dependencies.capture ? dependencies.capture : std::make_shared<AudioCaptureLive>()),
      firstSampleSeconds(dependencies.firstSampleSeconds),
      clock(dependencies.clock) {}

MicTrackRecorderLive::~MicTrackRecorderLive() {
    // Nothing may reach the writer queue once it is gone.
    sessionQueue.sync([this] { capture->stop(); });
}

void MicTrackRecorderLive::start(const std::filesystem::path& outputPath) {
    // A leftover file at the output path is removed first; a failure to remove it is ignored.
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);
    outputQueue.sync([&] { writer.reset(outputPath); });
    // Per-take state is reset before the capture starts, so a second start begins with no loss
    // reported and no end marked.
    lossReported = false;
    captureEnd.reset();
    captureEnding = false;
    try {
        sessionQueue.sync([this] {
            AudioCapture::Options options;
            options.deviceID = deviceID;
            capture->start(
                options, [this](MediaSample sample) { take(std::move(sample)); },
                [this](const std::string& reason) { deviceLost(reason); });
        });
        writer.reportHealth(CaptureHealthEvent::connected(CaptureTrack::microphone, true));
        // Waits up to firstSampleSeconds (5 s by default) for a first block, passing the no-signal
        // error as the failure for an input that stays silent.
        writer.waitForFirstSample(firstSampleSeconds, RecordingError::deviceUnavailable("microphone: no audio signal"));
    } catch (...) {
        // Any failure is reported to health, the capture closed and the active chunk sealed before
        // the converted error is rethrown, so a failed start leaves no input open.
        const RecordingError error = startError(std::current_exception());
        writer.reportHealth(CaptureHealthEvent::failed(CaptureTrack::microphone, RollingChunkWriter::describe(
                                                                                     std::make_exception_ptr(error))));
        stopSession();
        outputQueue.sync([this] { writer.sealActive(); });
        throw error;
    }
}

void MicTrackRecorderLive::stopSession() {
    sessionQueue.sync([this] { capture->stop(); });
    writer.reportHealth(CaptureHealthEvent::connected(CaptureTrack::microphone, false));
}

// The end is stamped in nanoseconds of the host clock, the clock that stamps each block, so blocks
// compare against it directly.
void MicTrackRecorderLive::stopComing() { captureEnd.mark(nanosecondsOf(clock())); }

void MicTrackRecorderLive::take(MediaSample sample) {
    // A block with no presentation time is never treated as past the end; consume() counts it as
    // dropped.
    if (sample.presentationTime && captureEnd.passes(*sample.presentationTime)) {
        // Every block before the take's end has come: the input closes now rather
        // than once the tracks stopped before this one are through.
        if (!captureEnding.exchange(true)) sessionQueue.async([this] { capture->stop(); });
        return;
    }
    // The block is moved into the writer queue so chunk work never runs on the capture thread.
    outputQueue.async([this, s = std::move(sample)] { consume(s); });
}

void MicTrackRecorderLive::stop(std::stop_token cancel) {
    // The blocks captured before the end are handed over by the time one from after
    // it comes (an input gone silent sends none: the wait is short; a lost one is not awaited).
    if (!lossReported) captureEnd.waitUntilPassed(micEndWaitSeconds, cancel);
    // Sealing is queued on the serial writer queue after the capture stops, so blocks already
    // handed over are written before the active chunk is sealed.
    stopSession();
    outputQueue.sync([this] { writer.sealActive(); });
    // The wait for outstanding seals is bounded at five seconds; a false result is raised as
    // StopStageTimeoutError.
    withStopStageTimeout(5.0, [&](std::stop_token stage) {
        if (!writer.waitForSeals(stage, cancel)) throw StopStageTimeoutError{};
    });
}

void MicTrackRecorderLive::consume(MediaSample sample) {
    // Invalid or non-audio blocks count as one dropped sample and never reach the meter.
    if (!sample.isValid() || !sample.audio) {
        writer.reportHealth(CaptureHealthEvent::dropped(CaptureTrack::microphone, 1));
        return;
    }
    // The meter sees every valid block, including one without a time or one the writer will
    // ignore.
    if (meterSampleHandler) meterSampleHandler(sample);
    if (!sample.presentationTime) {
        writer.reportHealth(CaptureHealthEvent::dropped(CaptureTrack::microphone, 1));
        return;
    }
    Nanoseconds normalized{0};
    // admit fills normalized with the time to write the block at; a block it ignores is neither
    // reported nor written.
    if (writer.admit(*sample.presentationTime, normalized) == RollingChunkWriter::Admission::ignored) return;

    writer.reportHealth(CaptureHealthEvent::sample(CaptureTrack::microphone, sample.byteCount()));
    // The float samples are viewed as raw bytes for the peak meter: 1,024 floats make a 4,096-byte
    // span.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sample.audio->samples.data());
    const std::span<const std::uint8_t> data(bytes, sample.audio->samples.size() * sizeof(float));
    writer.reportHealth(CaptureHealthEvent::audioLevel(CaptureTrack::microphone,
                                                       CaptureHealthAudioLevel::peak(data, 32, true)));
    writer.write(sample, normalized);
}

void MicTrackRecorderLive::deviceLost(const std::string& reason) {
    // Only the first loss after a start is reported; later calls return here until start clears
    // the flag.
    if (lossReported.exchange(true)) return;
    const std::string message = "microphone disconnected: " + reason;
    writer.warnUnlessWarned(message);
    writer.reportHealth(CaptureHealthEvent::failed(CaptureTrack::microphone, message));
    writer.reportHealth(CaptureHealthEvent::connected(CaptureTrack::microphone, false));
}

}  // namespace brivel
