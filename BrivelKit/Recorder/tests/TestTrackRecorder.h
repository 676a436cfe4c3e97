#pragma once
// A track recorder for session tests. It writes tiny real media chunks (an
// H.264 MP4 or an AAC M4A, made once with the ffmpeg command and copied) and
// reports every chunk it opens and seals from its own serial queue, like the
// real recorders. After each report it reads recording.json back and counts
// any report that was not on disk when the reporter returned.
//
// Behaviours: a start that fails or takes time, a stop that throws, hangs
// (honouring or ignoring its stop token) or returns with a warning.

#include "Recorder/HostClock.h"
#include "Project/ProjectStore.h"
#include "Recorder/RecordingError.h"
#include "Foundation/SerialQueue.h"
#include "Recorder/TrackRecorder.h"
#include "Project/tests/ChunkTestMedia.h"
#include "Project/tests/TestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace brivel::testing {

// Calls and events shared by the recorders of one test, in the order they happened.
class CallLog {
public:
    void add(std::string entry) {
        std::lock_guard guard(mutex);
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> all() const {
        std::lock_guard guard(mutex);
        return entries;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> entries;
};

class TestTrackRecorder final : public TrackRecorder {
public:
    enum class Kind { screenWithSystemAudio, screenOnly, camera, microphone };
    enum class StopMode { clean, throws, hangsHonouringCancel, hangsIgnoringCancel, sealsLate };

    struct Behaviour {
        std::optional<RecordingError> startError;
        double startDelaySeconds = 0;
        double prepareDelaySeconds = 0;
        StopMode stop = StopMode::clean;
        double ignoredCancelSeconds = 0.5;  // hangsIgnoringCancel: how long the stop keeps going
        double lateSealSeconds = 0.5;       // sealsLate: how long after the stop's cancel the files finish
        std::optional<std::string> warning;
        // The media duration its seals report, as a recorder that measures its files
        // does; absent, as in journals written before durations were kept.
        std::optional<double> sealedMediaDuration;
    };

    TestTrackRecorder(std::string name, Kind kind, Behaviour behaviour, HostClockSource clock,
                      std::shared_ptr<CallLog> calls)
        : name(std::move(name)), kind(kind), behaviour(std::move(behaviour)), clock(std::move(clock)),
          calls(std::move(calls)), queue("recorder.test." + this->name) {
        if (kind == Kind::screenWithSystemAudio || kind == Kind::screenOnly)
            subTracks.push_back({RecordingTrack::screen, "screen", ".mp4", true});
        if (kind == Kind::screenWithSystemAudio) subTracks.push_back({RecordingTrack::systemAudio, "system-audio", ".m4a", false});
        if (kind == Kind::camera) subTracks.push_back({RecordingTrack::camera, "camera", ".mp4", true});
        if (kind == Kind::microphone) subTracks.push_back({RecordingTrack::microphone, "mic", ".m4a", false});
    }

    void prepare(const std::filesystem::path&) override {
        calls->add(name + ".prepare");
        if (behaviour.prepareDelaySeconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(behaviour.prepareDelaySeconds));
    }

    void start(const std::filesystem::path& outputPath) override {
        calls->add(name + ".start");
        if (behaviour.startDelaySeconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(behaviour.startDelaySeconds));
        if (behaviour.startError) {
            calls->add(name + ".startFailed");
            throw *behaviour.startError;
        }
        queue.sync([&] {
            folder = outputPath.parent_path();
            startedAt = clock();
            for (auto& t : subTracks) report(t.open(0));
        });
        calls->add(name + ".live");
    }

    // Seals the open chunk of every sub-track and opens the next, as a 5-second rotation would.
    void rotate() {
        queue.sync([&] {
            for (auto& t : subTracks) {
                report(seal(t));
                report(t.open(t.sequence + 1));
            }
        });
    }

    // Reports the next chunk of every sub-track as opened, writing nothing.
    void reportOpened() {
        queue.sync([&] {
            for (auto& t : subTracks) report(t.open(t.sequence + 1));
        });
    }

    void stop(std::stop_token cancel) override {
        calls->add(name + ".stop");
        switch (behaviour.stop) {
        case StopMode::throws: throw RecordingError::writerFailed(name + " finalization failed");
        case StopMode::hangsHonouringCancel: {
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            cv.wait(lock, cancel, [] { return false; });
            calls->add(name + ".cancelled");
            return;
        }
        case StopMode::hangsIgnoringCancel:
            std::this_thread::sleep_for(std::chrono::duration<double>(behaviour.ignoredCancelSeconds));
            return;
        case StopMode::sealsLate: {
            // Like a writer still finishing its file when the stop stage runs out:
            // the stop gives up, the seal reports come later from the queue.
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            cv.wait(lock, cancel, [] { return false; });
            queue.async([this] {
                if (folder.empty()) return;
                std::this_thread::sleep_for(std::chrono::duration<double>(behaviour.lateSealSeconds));
                for (auto& t : subTracks) report(seal(t));
            });
            return;
        }
        case StopMode::clean: break;
        }
        queue.sync([&] {
            if (folder.empty()) return;  // never started: nothing to seal
            for (auto& t : subTracks) report(seal(t));
        });
    }

    void stopComing() override { calls->add(name + ".stopComing"); }
    void pause() override { calls->add(name + ".pause"); }
    void resume() override { calls->add(name + ".resume"); }
    std::optional<double> startedAtHostTime() const override {
        std::lock_guard guard(stateLock);
        return startedAt;
    }
    std::optional<std::string> recordingWarning() const override { return behaviour.warning; }
    void setChunkReporter(ChunkReporter reporter) override {
        std::lock_guard guard(stateLock);
        chunkReporter = std::move(reporter);
    }

    int reportsNotDurable() const { return notDurable; }
    int reportsMade() const { return made; }

private:
    struct SubTrack {
        RecordingTrack track;
        std::string stem;
        std::string extension;
        bool video;
        int sequence = 0;
        std::string fileName(int seq) const {
            if (seq == 0) return stem + extension;
            char number[16];
            std::snprintf(number, sizeof number, "%04d", seq);
            return stem + "-chunk-" + number + extension;
        }
        TrackChunk open(int seq) {
            sequence = seq;
            TrackChunk c;
            c.track = track;
            c.file = fileName(seq);
            c.sequence = seq;
            return c;
        }
    };

    // queue only
    TrackChunk seal(SubTrack& t) {
        const auto file = folder / t.fileName(t.sequence);
        std::filesystem::copy_file(t.video ? TestMedia::video() : TestMedia::audio(), file,
                                   std::filesystem::copy_options::overwrite_existing);
        TrackChunk c;
        c.track = t.track;
        c.file = t.fileName(t.sequence);
        c.sequence = t.sequence;
        c.lifecycle = TrackChunkLifecycle::finalized;
        c.sessionStartSeconds = t.sequence * 0.5;
        c.sessionEndSeconds = t.sequence * 0.5 + 0.5;
        c.byteCount = static_cast<std::int64_t>(std::filesystem::file_size(file));
        c.mediaDurationSeconds = behaviour.sealedMediaDuration;
        return c;
    }

    // queue only: copies the reporter under the lock, calls it outside, then checks the file.
    void report(const TrackChunk& chunk) {
        ChunkReporter reporter;
        {
            std::lock_guard guard(stateLock);
            reporter = chunkReporter;
        }
        if (!reporter) return;
        reporter(chunk);
        ++made;
        try {
            bool found = false;
            for (const auto& c : ProjectStore().loadRecordingJournal(folder).chunks)
                found = found || c == chunk;
            if (!found) ++notDurable;
        } catch (const std::exception&) {
            ++notDurable;
        }
    }

    const std::string name;
    const Kind kind;
    const Behaviour behaviour;
    const HostClockSource clock;
    const std::shared_ptr<CallLog> calls;
    std::vector<SubTrack> subTracks;  // queue only
    std::filesystem::path folder;     // queue only
    mutable std::mutex stateLock;     // guards startedAt, chunkReporter
    std::optional<double> startedAt;
    ChunkReporter chunkReporter;
    std::atomic<int> notDurable{0};
    std::atomic<int> made{0};
    SerialQueue queue;  // last member: stopped first
};

}  // namespace brivel::testing
