// The screen recorder's system audio: the capture of the default output's
// monitor, its chunk files and their rotation beside the screen's.

#include "ScreenTrackRecorderLive.h"

#include "CaptureHealthAudioLevel.h"
#include "Foundation/FileLog.h"
#include "RollingChunkWriter.h"
#include "ScreenTrackRecorderLiveChunk.h"

#include <chrono>
#include <span>

namespace brivel {

std::filesystem::path ScreenTrackRecorderLive::systemAudioInitialURL(const std::filesystem::path& screenFile) {
    const std::string stem = screenFile.stem().string();
    std::string name;
    if (stem == "screen") {
        name = "system-audio";
    } else if (stem.rfind("screen", 0) == 0) {
        name = "system-audio" + stem.substr(6);
    } else {
        name = "system-audio-" + stem;
    }
    return screenFile.parent_path() / (name + ".m4a");
}

ScreenTrackRecorderLive::ChunkPtr ScreenTrackRecorderLive::makeSystemAudioChunk(const std::filesystem::path& url,
                                                                               int sequence) {
    auto chunk = std::make_shared<Chunk>();
    chunk->outputURL = url;
    chunk->sequence = sequence;
    chunk->track = RecordingTrack::systemAudio;
    try {
        chunk->writer = dependencies.writers->create(url, AudioChunkFormat{48000, 2, RecordingConfiguration::audioBitrate});
    } catch (const MediaChunkWriterError& e) {
        switch (e.stage) {
        case MediaChunkWriterError::Stage::input: throw RecordingError::writerFailed("cannot add system audio input");
        case MediaChunkWriterError::Stage::startWriting: throw RecordingError::writerFailed("system audio startWriting failed");
        default: throw RecordingError::writerFailed(e.message);
        }
    }
    return chunk;
}

std::filesystem::path ScreenTrackRecorderLive::rotatedSystemAudioChunkURL(const Chunk& after) const {
    const std::filesystem::path base = systemAudioInitialURL(originalOutputURL.value_or(after.outputURL));
    return RollingChunkWriter::chunkPath(base, nextSystemAudioChunkSequence);
}

void ScreenTrackRecorderLive::startSystemAudio() {
    // The default output's monitor, by its name so that the stream stays on the
    // device it began with; it runs on across restarts of the screen stream.
    if (systemAudioAbsent) {
        FileLog::log("ScreenTrackRecorderLive.startStream: system audio not recorded: no output to record from");
    } else if (!systemAudioRunning) {
        try {
            AudioCapture::Options options;
            options.deviceID = systemAudioDevice;
            options.sampleRate = 48000;
            {
                std::lock_guard lock(stateLock);
                systemAudioFlowing = false;
            }
            systemAudio->start(
                options,
                [this](MediaSample block) {
                    {
                        std::lock_guard lock(stateLock);
                        if (!systemAudioFlowing) {
                            systemAudioFlowing = true;
                            stateChanged.notify_all();
                        }
                    }
                    outputQueue.async([this, block = std::move(block)] { handleAudio(block); });
                },
                [this](const std::string& reason) {
                    reportHealth(CaptureHealthEvent::failed(CaptureTrack::systemAudio, reason));
                    reportHealth(CaptureHealthEvent::connected(CaptureTrack::systemAudio, false));
                });
            systemAudioRunning = true;
        } catch (const AudioCaptureError& e) {
            // The screen records on without it; the empty system-audio chunk makes the track partial at stop.
            FileLog::log(std::string("ScreenTrackRecorderLive.startStream: system audio unavailable: ") + e.message);
            reportHealth(CaptureHealthEvent::failed(CaptureTrack::systemAudio, e.message));
        }
    }
}

void ScreenTrackRecorderLive::awaitSystemAudio(double seconds) {
    // The take's timeline begins at the first screen frame: sound that is flowing
    // by then is recorded from the start.
    if (!systemAudioRunning || !(seconds > 0)) return;
    std::unique_lock lock(stateLock);
    stateChanged.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return systemAudioFlowing; });
}

void ScreenTrackRecorderLive::rotateSystemAudio(Nanoseconds normalized) {
    if (!activeSystemAudioChunk) return;
    ChunkPtr next = makeRotatedChunk(RecordingTrack::systemAudio, "ScreenTrackRecorderLive.rotateSystemAudio: ");
    if (!next) return;
    next->due = activeSystemAudioChunk->nextDue(normalized);
    ChunkPtr old = std::exchange(activeSystemAudioChunk, next);
    if (!next->normalizedStartPTS && timelineOriginPTS) {
        next->normalizedStartPTS = normalized;
        next->timelineStartPTS = normalized - *timelineOriginPTS;
        reportChunkOpen(*next);
    }
    seal(old, normalized);
}

void ScreenTrackRecorderLive::handleAudio(const MediaSample& block) {
    Nanoseconds offset{0};
    std::optional<Nanoseconds> lastFrameCapturedAt;
    {
        std::lock_guard lock(stateLock);
        if (!writing) return;
        if (block.presentationTime) {
            const std::optional<Nanoseconds> judged = pauses.offsetAt(*block.presentationTime);
            if (!judged) return;  // captured while paused
            offset = *judged;
        } else if (pauses.isPaused()) {
            return;
        }
        lastFrameCapturedAt = lastCompleteFrameCaptureTime;
    }
    if (!block.audio || !block.presentationTime) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::systemAudio, 1));
        return;
    }
    if (!timelineOriginPTS) {
        // The first frame may still be on its way (its grab takes a while, and
        // sound captured after it can arrive here first): keep the sound until
        // the frame sets the take's origin, then write what lies after it.
        // Sound let go here lies before the take, so it is no drop.
        audioBeforeFirstFrame.push_back(block);
        while (*audioBeforeFirstFrame.back().presentationTime - *audioBeforeFirstFrame.front().presentationTime >
               heldAudioLimit)
            audioBeforeFirstFrame.pop_front();
        return;
    }
    const Nanoseconds normalized = *block.presentationTime - offset;
    // The sound rotates a screen that has gone still. While frames arrive they
    // rotate it themselves: one captured just before this block may still be on
    // its way here, and would be dropped behind a frozen seed at this block's time.
    const bool screenIsStill = !lastFrameCapturedAt || *block.presentationTime - *lastFrameCapturedAt >
                                                           2 * (nanosecondsPerSecond / configuration.fps);
    if (activeChunk && activeChunk->isDue(normalized) && lastCompleteVideoBuffer && screenIsStill) {
        const MediaSample frozen = *lastCompleteVideoBuffer;
        rotateStillScreen(normalized, offset, frozen);
    }
    reportHealth(CaptureHealthEvent::sample(CaptureTrack::systemAudio, std::max<std::int64_t>(0, block.byteCount())));
    std::optional<double> level;
    if (block.audio) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.audio->samples.data());
        level = CaptureHealthAudioLevel::peak(std::span<const std::uint8_t>(bytes, block.audio->samples.size() * sizeof(float)), 32, true);
    }
    reportHealth(CaptureHealthEvent::audioLevel(CaptureTrack::systemAudio, level));
    // System audio is written from the first frame on. Sound captured before it
    // is not part of the take: leaving it out loses nothing, and counting it as
    // dropped made every take's first health ticks report heavy system-audio drops.
    if (!timelineOriginPTS || normalized < *timelineOriginPTS) return;
    if (activeSystemAudioChunk && activeSystemAudioChunk->isDue(normalized)) rotateSystemAudio(normalized);
    if (!activeSystemAudioChunk) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::systemAudio, 1));
        return;
    }
    Chunk& chunk = *activeSystemAudioChunk;
    if (!chunk.normalizedStartPTS) openSystemAudioChunk(chunk, normalized, *block.audio);
    std::optional<MediaSample> copy = block.shifted(offset + *chunk.normalizedStartPTS);
    if (!chunk.writer->isReadyForMoreMediaData() || !copy) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::systemAudio, 1));
        return;
    }
    if (chunk.writer->append(*copy)) {
        chunk.lastNormalizedPTS = chunk.lastNormalizedPTS ? std::max(*chunk.lastNormalizedPTS, normalized) : normalized;
    } else {
        reportHealth(CaptureHealthEvent::failed(CaptureTrack::systemAudio, chunk.writer->error().value_or("system audio append failed")));
    }
}

void ScreenTrackRecorderLive::openSystemAudioChunk(Chunk& chunk, Nanoseconds normalized, const AudioBlock& first) {
    // The take's first system-audio file begins with its picture. An output that
    // renders far ahead (one with nothing to play renders two seconds of silence
    // at a time) hands its monitor the first sound only at its next render, and a
    // start that waited for it kept the user waiting that long: the time before
    // it is silence in the file instead, every block stays where it was captured,
    // and the track covers the take from its first frame as readers expect. The
    // silence is written here, sample exact: the file's writer takes a block up to
    // a fiftieth of a second late as following on.
    const Nanoseconds lead = normalized - *timelineOriginPTS;
    const bool opensTake = chunk.sequence == 0 && lead > Nanoseconds(0) && lead < chunkLength;
    chunk.normalizedStartPTS = opensTake ? *timelineOriginPTS : normalized;
    chunk.timelineStartPTS = *chunk.normalizedStartPTS - *timelineOriginPTS;
    reportChunkOpen(chunk);
    if (!opensTake) return;
    const std::int64_t frames = (lead.count() * first.sampleRate + nanosecondsPerSecond.count() / 2) / nanosecondsPerSecond.count();
    if (frames <= 0 || !chunk.writer->isReadyForMoreMediaData()) return;
    auto silence = std::make_shared<AudioBlock>();
    silence->sampleRate = first.sampleRate;
    silence->channels = first.channels;
    silence->samples.assign(static_cast<std::size_t>(frames * first.channels), 0.0f);
    MediaSample leadIn;
    leadIn.presentationTime = Nanoseconds(0);
    leadIn.duration = frames * nanosecondsPerSecond / first.sampleRate;
    leadIn.audio = std::move(silence);
    if (!chunk.writer->append(leadIn))
        reportHealth(CaptureHealthEvent::failed(CaptureTrack::systemAudio, chunk.writer->error().value_or("system audio append failed")));
}

void ScreenTrackRecorderLive::replayAudioBeforeFirstFrame() {
    std::deque<MediaSample> held;
    held.swap(audioBeforeFirstFrame);
    for (const MediaSample& block : held) handleAudio(block);
}

}  // namespace brivel
