// The rolling chunk contract: names, rotation, re-timing, pauses, reports and
// failures, on a writer that records what it is given, then on real files.

#include "Project/MediaDurationProbe.h"
#include "Recorder/RollingChunkWriter.h"

#include "ChunkReports.h"
#include "FakeChunkWriter.h"
#include "Platform/tests/MediaInspection.h"
#include "Project/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace brivel {
namespace {

using testing::ChunkReports;
using testing::FakeChunkFiles;

constexpr Nanoseconds ms = std::chrono::milliseconds(1);
constexpr Nanoseconds sec = std::chrono::seconds(1);

MediaSample audioAt(Nanoseconds t, Nanoseconds duration = 10 * ms) {
    auto block = std::make_shared<AudioBlock>();
    block->sampleRate = 48000;
    block->channels = 1;
    block->samples.assign(static_cast<std::size_t>(duration * 48000 / sec), 0.25f);
    return MediaSample{t, duration, block, nullptr};
}

struct Fixture {
    std::shared_ptr<FakeChunkFiles> files = std::make_shared<FakeChunkFiles>();
    ChunkReports reports;
    testing::ScratchFolder folder;
    std::unique_ptr<RollingChunkWriter> writer;
    double now = 100.0;  // the host clock, seconds

    explicit Fixture(RollingChunkWriter::ChunkEnd end = RollingChunkWriter::ChunkEnd::afterLastSample) {
        RollingChunkWriter::Options options;
        options.chunkEnd = end;
        options.formatFor = [](const MediaSample&) { return MediaChunkFormat{AudioChunkFormat{}}; };
        options.writers = std::make_shared<testing::FakeChunkWriterFactory>(files);
        options.clock = [this] { return now; };
        writer = std::make_unique<RollingChunkWriter>(options);
        writer->setChunkReporter(reports.reporter());
        writer->setHealthReporter(reports.healthReporter());
        writer->reset(folder / "mic.m4a");
    }
    // Feeds one sample the way a recorder's writer queue does.
    void feed(Nanoseconds captureTime, Nanoseconds duration = 10 * ms) {
        Nanoseconds normalized{0};
        if (writer->admit(captureTime, normalized) == RollingChunkWriter::Admission::accepted) {
            writer->write(audioAt(captureTime, duration), normalized);
        }
    }
    void finish() {
        writer->sealActive();
        ASSERT_TRUE(writer->waitForSeals({}, {}));
    }
};

TEST(RollingChunkWriter, NamesChunksBesideTheBaseFile) {
    struct Case { int sequence; const char* name; };
    const Case cases[] = {{-1, "mic.m4a"}, {0, "mic.m4a"}, {1, "mic-chunk-0001.m4a"},
                          {12, "mic-chunk-0012.m4a"}, {10000, "mic-chunk-10000.m4a"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        EXPECT_EQ(RollingChunkWriter::chunkPath("/p/take.brivelproj/mic.m4a", c.sequence),
                  std::filesystem::path("/p/take.brivelproj") / c.name);
    }
}

// A track live 2 s before the screen ends its first chunk 5 s after the
// screen's start, so its later boundaries meet the screen's (a crash then
// loses about as much of it as of the screen).
TEST(RollingChunkWriter, AlignedFirstChunkEndsAChunkLengthAfterTheAnchor) {
    struct Case { const char* name; double anchorSeconds; std::vector<double> ends; };
    const Case cases[] = {
        {"track live 2 s early", 1002.0, {7, 12, 13}},
        {"anchor before the track began", 999.0, {4, 9, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const Nanoseconds t0 = 1000 * sec;
        f.feed(t0, 500 * ms);
        f.writer->alignFirstChunkEnd(c.anchorSeconds);
        for (Nanoseconds t = 500 * ms; t <= 12500 * ms; t += 500 * ms) f.feed(t0 + t, 500 * ms);
        f.finish();
        std::vector<double> ends;
        for (const auto& chunk : f.reports.sealed()) ends.push_back(*chunk.sessionEndSeconds);
        std::sort(ends.begin(), ends.end());
        EXPECT_EQ(ends, c.ends);
    }
}

TEST(RollingChunkWriter, RotatesAtFiveSecondsWithTheCrossingSampleFirstInTheNewChunk) {
    Fixture f;
    const Nanoseconds t0 = 1000 * sec;
    for (Nanoseconds t{0}; t <= 12 * sec; t += 500 * ms) f.feed(t0 + t, 500 * ms);
    f.finish();

    const auto sealed = f.reports.sealed();
    ASSERT_EQ(sealed.size(), 3u);
    struct Expected { const char* file; double start; double end; };
    const Expected expected[] = {{"mic.m4a", 0, 5}, {"mic-chunk-0001.m4a", 5, 10}, {"mic-chunk-0002.m4a", 10, 12.5}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sealed[i].file, expected[i].file);
        EXPECT_EQ(sealed[i].sequence, int(i));
        EXPECT_EQ(sealed[i].lifecycle, TrackChunkLifecycle::finalized);
        EXPECT_DOUBLE_EQ(*sealed[i].sessionStartSeconds, expected[i].start);
        EXPECT_DOUBLE_EQ(*sealed[i].sessionEndSeconds, expected[i].end);
        EXPECT_EQ(f.files->times(expected[i].file).front(), Nanoseconds(0));  // every file starts at 0
    }
    EXPECT_EQ(f.files->times("mic-chunk-0001.m4a").size(), 10u);
    // Each chunk was reported open, before it was sealed.
    const auto all = f.reports.all();
    for (const auto& s : sealed) {
        const auto open = std::find_if(all.begin(), all.end(), [&](const TrackChunk& c) {
            return c.file == s.file && c.lifecycle == TrackChunkLifecycle::open;
        });
        ASSERT_NE(open, all.end());
        EXPECT_EQ(open->sessionStartSeconds, s.sessionStartSeconds);
        EXPECT_LT(open - all.begin(), std::find(all.begin(), all.end(), s) - all.begin());
    }
    // The first sample's capture time, not the clock's reading when it was written (100 s).
    EXPECT_EQ(f.writer->startedAtHostTime(), 1000.0);
}

TEST(RollingChunkWriter, PausesLeaveNoGapInTheFilesAndNoOverlap) {
    Fixture f;
    const Nanoseconds t0 = 50 * sec;
    Nanoseconds t = t0;
    for (; t < t0 + 2 * sec; t += 10 * ms) f.feed(t);  // 2 s
    f.now = secondsOf(t);
    f.writer->pause();
    for (; t < t0 + 5 * sec; t += 10 * ms) f.feed(t);  // 3 s while paused: ignored
    f.now = secondsOf(t);
    f.writer->resume();
    for (; t < t0 + 11 * sec; t += 10 * ms) f.feed(t);  // 6 s more
    f.finish();

    // 8 s recorded: chunk 0 holds 5 s of it without the pause, chunk 1 the rest from 0.
    const auto first = f.files->times("mic.m4a");
    ASSERT_EQ(first.size(), 500u);
    for (std::size_t i = 1; i < first.size(); ++i) ASSERT_EQ(first[i] - first[i - 1], 10 * ms) << i;
    const auto second = f.files->times("mic-chunk-0001.m4a");
    ASSERT_EQ(second.size(), 300u);
    EXPECT_EQ(second.front(), Nanoseconds(0));
    const auto sealed = f.reports.sealed();
    ASSERT_EQ(sealed.size(), 2u);
    EXPECT_DOUBLE_EQ(*sealed[0].sessionEndSeconds, 5.0);
    EXPECT_DOUBLE_EQ(*sealed[1].sessionStartSeconds, 5.0);
    EXPECT_DOUBLE_EQ(*sealed[1].sessionEndSeconds, 8.0);
}

// The capture hands blocks over some time after they were captured, and that
// delay varies. A pause is the host-clock span between pause() and resume(),
// the span the screen track and the session leave out too: blocks are judged by
// their capture times, whenever they arrive.
TEST(RollingChunkWriter, APauseLeavesOutWhatWasCapturedDuringItWheneverItArrives) {
    struct Case {
        const char* name;
        Nanoseconds lagAtPause;   // how late blocks arrive around pause()
        Nanoseconds lagAtResume;  // ... and around resume()
    };
    const Case cases[] = {
        {"deliveries on time", Nanoseconds(0), Nanoseconds(0)},
        {"late at the pause, on time at the resume", 40 * ms, Nanoseconds(0)},
        {"on time at the pause, late at the resume", Nanoseconds(0), 120 * ms},
        {"late at both", 250 * ms, 30 * ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const Nanoseconds t0 = 50 * sec;
        const Nanoseconds pausedAt = t0 + 2 * sec;
        const Nanoseconds resumedAt = t0 + 5 * sec;
        Nanoseconds t = t0;
        // Blocks of 10 ms every 10 ms; each arrives `lag` after its capture.
        const auto feedUntil = [&](Nanoseconds arrival, Nanoseconds lag) {
            for (; t + lag < arrival; t += 10 * ms) f.feed(t);
        };
        feedUntil(pausedAt, c.lagAtPause);
        f.now = secondsOf(pausedAt);
        f.writer->pause();
        feedUntil(pausedAt + sec, c.lagAtPause);  // arriving while paused, the first ones captured before it
        feedUntil(resumedAt, c.lagAtResume);
        f.now = secondsOf(resumedAt);
        f.writer->resume();
        feedUntil(t0 + 9 * sec + c.lagAtResume, c.lagAtResume);  // the first ones captured during the pause
        f.finish();

        // 2 s before the pause and 4 s after it, end to end, whatever the lags: the
        // block captured at the resume follows the last one before the pause.
        std::vector<Nanoseconds> times = f.files->times("mic.m4a");
        const auto second = f.files->times("mic-chunk-0001.m4a");
        ASSERT_FALSE(second.empty());
        for (Nanoseconds s : second) times.push_back(5 * sec + s);
        ASSERT_EQ(times.size(), 600u);
        for (std::size_t i = 1; i < times.size(); ++i) ASSERT_EQ(times[i] - times[i - 1], 10 * ms) << i;
        const auto sealed = f.reports.sealed();
        ASSERT_EQ(sealed.size(), 2u);
        EXPECT_DOUBLE_EQ(*sealed[1].sessionEndSeconds, 6.0);
    }
}

// A camera whose frames stop coming for a while just before a switch (a stall, or
// frames dropped for a busy encoder): its chunk's last picture is held until a
// frame before the next chunk, so the track has no hole there. Sound is not held.
TEST(RollingChunkWriter, AVideoChunkWhoseLastFramesWereLostHoldsItsLastPictureToTheSwitch) {
    constexpr Nanoseconds frame = 40 * ms;  // 25 a second: 5 s is frame 125
    using End = RollingChunkWriter::ChunkEnd;
    struct Case {
        const char* name;
        End end;
        int lostFrom, lostTo;       // frames never delivered
        double firstEnd;            // chunk 0's session end
        std::size_t firstWritten;   // samples written to chunk 0
    };
    const Case cases[] = {
        {"frames lost before the switch", End::atLastSample, 100, 130, 5.16, 101},
        {"no frame lost", End::atLastSample, 0, 0, 4.96, 125},
        {"the frame before the switch lost", End::atLastSample, 124, 125, 4.96, 125},
        {"sound lost before the switch", End::afterLastSample, 100, 130, 4.0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.end);
        const Nanoseconds t0 = 1000 * sec;
        for (int i = 0; i < 175; ++i)
            if (i < c.lostFrom || i >= c.lostTo) f.feed(t0 + i * frame, frame);
        f.finish();
        const auto sealed = f.reports.sealed();
        ASSERT_EQ(sealed.size(), 2u);
        EXPECT_NEAR(*sealed[0].sessionEndSeconds, c.firstEnd, 1e-6);
        const auto times = f.files->times("mic.m4a");
        ASSERT_EQ(times.size(), c.firstWritten);
        if (c.end == End::atLastSample) {
            EXPECT_NEAR(secondsOf(times.back()), c.firstEnd, 1e-6) << "the file reaches its chunk's end";
            EXPECT_LE(*sealed[1].sessionStartSeconds - *sealed[0].sessionEndSeconds, 0.04 + 1e-6) << "a frame apart";
        }
    }
}

// ... and one whose frames stopped coming before the take's stop began holds it to there.
TEST(RollingChunkWriter, AVideoTrackWhoseLastFramesWereLostHoldsItsLastPictureToTheTakesEnd) {
    constexpr Nanoseconds frame = 40 * ms;
    struct Case { const char* name; RollingChunkWriter::ChunkEnd end; Nanoseconds takeEnd; double sealedEnd; };
    const Case cases[] = {
        {"frames lost before the end", RollingChunkWriter::ChunkEnd::atLastSample, 4 * sec, 3.96},
        {"frames until the end", RollingChunkWriter::ChunkEnd::atLastSample, 3040 * ms, 3.0},
        {"sound", RollingChunkWriter::ChunkEnd::afterLastSample, 4 * sec, 3.04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.end);
        const Nanoseconds t0 = 1000 * sec;
        for (int i = 0; i <= 75; ++i) f.feed(t0 + i * frame, frame);  // until 3.0 s
        f.writer->sealActive(t0 + c.takeEnd);
        ASSERT_TRUE(f.writer->waitForSeals({}, {}));
        const auto sealed = f.reports.sealed();
        ASSERT_EQ(sealed.size(), 1u);
        EXPECT_NEAR(*sealed[0].sessionEndSeconds, c.sealedEnd, 1e-6);
    }
}

// The microphone in 10 ms blocks from a second before the take's screen began, the
// camera from 0.4 s before it, its frames' times jittered as a device delivers
// them, with two pauses, over 100 switches: every switch of both falls within a
// frame of each five seconds of the take from the screen's start, as the screen's
// own do; none drifts.
TEST(RollingChunkWriter, ATakesTracksSwitchTogetherOverAHundredChunks) {
    using End = RollingChunkWriter::ChunkEnd;
    constexpr Nanoseconds frame = Nanoseconds(1'000'000'000 / 30);
    const Nanoseconds anchor = 1000 * sec;
    struct Track { const char* name; End end; Nanoseconds start, period, jitter; };
    const Track tracks[] = {
        {"microphone", End::afterLastSample, anchor - sec, 10 * ms, Nanoseconds(0)},
        {"camera", End::atLastSample, anchor - 400 * ms, frame, 5 * ms},
    };
    const std::pair<Nanoseconds, Nanoseconds> pauses[] = {{anchor + 123400 * ms, anchor + 130700 * ms},
                                                          {anchor + 345600 * ms, anchor + 348100 * ms}};
    const Nanoseconds end = anchor + 507500 * ms + 9800 * ms;  // 507.5 s of the take after the screen began, and the pauses

    struct Sample { Nanoseconds time; Nanoseconds duration; std::size_t track; };
    std::vector<Sample> samples;
    std::uint32_t seed = 7;
    const auto jitter = [&seed](Nanoseconds most) {
        seed = seed * 1664525u + 1013904223u;
        return most.count() == 0 ? Nanoseconds(0) : Nanoseconds(std::int64_t(seed >> 8) % (2 * most.count() + 1) - most.count());
    };
    for (std::size_t k = 0; k < std::size(tracks); ++k)
        for (Nanoseconds t = tracks[k].start; t < end; t += tracks[k].period)
            samples.push_back({t + jitter(tracks[k].jitter), tracks[k].period, k});
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.time < b.time; });

    std::vector<std::unique_ptr<Fixture>> fixtures;
    for (const Track& track : tracks) fixtures.push_back(std::make_unique<Fixture>(track.end));
    for (auto& f : fixtures) f->writer->alignFirstChunkEnd(secondsOf(anchor));
    std::size_t nextPause = 0;
    bool paused = false;
    for (const Sample& s : samples) {
        // The session pauses and resumes every track at the same instant of the host clock.
        if (nextPause < std::size(pauses)) {
            const Nanoseconds at = paused ? pauses[nextPause].second : pauses[nextPause].first;
            if (s.time >= at) {
                for (auto& f : fixtures) {
                    f->now = secondsOf(at);
                    paused ? f->writer->resume() : f->writer->pause();
                }
                if (paused) ++nextPause;
                paused = !paused;
            }
        }
        fixtures[s.track]->feed(s.time, s.duration);
    }
    for (auto& f : fixtures) f->finish();

    // Each switch as an instant of the take: the track's first sample plus the chunk's
    // session end, on the clock that leaves the pauses out.
    for (std::size_t k = 0; k < std::size(tracks); ++k) {
        SCOPED_TRACE(tracks[k].name);
        auto sealed = fixtures[k]->reports.sealed();
        std::sort(sealed.begin(), sealed.end(), [](const TrackChunk& a, const TrackChunk& b) { return a.sequence < b.sequence; });
        ASSERT_GE(sealed.size(), 101u);
        for (std::size_t c = 0; c + 1 < sealed.size(); ++c) {
            SCOPED_TRACE(c);
            ASSERT_EQ(sealed[c].sequence, int(c)) << "no chunk lost";
            const double instant = *fixtures[k]->writer->startedAtHostTime() + *sealed[c].sessionEndSeconds;
            ASSERT_NEAR(instant, secondsOf(anchor) + 5.0 * double(c + 1), secondsOf(frame) + secondsOf(5 * ms) + 1e-6);
        }
    }
}

TEST(RollingChunkWriter, FailedRotationKeepsTheOldChunkAndUsesUpTheNumber) {
    Fixture f;
    f.files->failCreation.insert("mic-chunk-0001.m4a");
    for (Nanoseconds t{0}; t <= 6 * sec; t += 500 * ms) f.feed(t, 500 * ms);
    f.finish();
    const auto sealed = f.reports.sealed();
    ASSERT_EQ(sealed.size(), 2u);
    EXPECT_EQ(sealed[0].file, "mic.m4a");
    EXPECT_EQ(sealed[1].file, "mic-chunk-0002.m4a");
    EXPECT_EQ(sealed[1].sequence, 2);
    EXPECT_EQ(f.writer->recordingWarning(), "microphone rotation failed: disk refused mic-chunk-0001.m4a");
    // The sample at 5.0 s was lost; the one at 5.5 s opened chunk 2 at session second 5.5.
    EXPECT_DOUBLE_EQ(*sealed[1].sessionStartSeconds, 5.5);
    EXPECT_EQ(f.files->times("mic.m4a").size(), 10u);
}

TEST(RollingChunkWriter, FirstSampleWaitEndsWithTheFirstWriteItsFailureOrTheLimit) {
    {
        SCOPED_TRACE("written");
        Fixture f;
        std::thread feeder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the first sample comes while the start waits
            f.feed(sec);
        });
        EXPECT_NO_THROW(f.writer->waitForFirstSample(5, RecordingError::deviceUnavailable("timeout")));
        feeder.join();
    }
    {
        SCOPED_TRACE("first chunk cannot be opened");
        Fixture f;
        f.files->failCreation.insert("mic.m4a");
        std::thread feeder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the first sample comes while the start waits
            f.feed(sec);
        });
        try {
            f.writer->waitForFirstSample(5, RecordingError::deviceUnavailable("timeout"));
            ADD_FAILURE() << "returned";
        } catch (const RecordingError& e) {
            EXPECT_EQ(e, RecordingError::writerFailed("disk refused mic.m4a"));
        }
        feeder.join();
        EXPECT_EQ(f.writer->recordingWarning(), "disk refused mic.m4a");
    }
    {
        SCOPED_TRACE("refused appends do not release the start");
        Fixture f;
        f.files->refuseAppends = true;
        f.feed(sec);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_THROW(f.writer->waitForFirstSample(0.3, RecordingError::deviceUnavailable("microphone: no audio signal")),
                     RecordingError);
        EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(290));
        EXPECT_EQ(f.writer->recordingWarning(), "microphone append failed");
        EXPECT_EQ(f.reports.count(CaptureHealthEvent::Kind::failed), 1);
    }
}

TEST(RollingChunkWriter, ChunkThatDoesNotFinishIsReportedFailed) {
    Fixture f(RollingChunkWriter::ChunkEnd::atLastSample);
    f.files->failFinish = true;
    for (Nanoseconds t{0}; t < 1 * sec; t += 100 * ms) f.feed(t, 100 * ms);
    f.finish();
    const auto sealed = f.reports.sealed();
    ASSERT_EQ(sealed.size(), 1u);
    EXPECT_EQ(sealed[0].lifecycle, TrackChunkLifecycle::failed);
    EXPECT_NEAR(*sealed[0].sessionEndSeconds, 0.9, 1e-9);  // the last sample's start
    EXPECT_EQ(f.writer->recordingWarning(), "microphone chunk finalization failed");
}

TEST(RollingChunkWriter, StopWithNothingWrittenSealsNothing) {
    Fixture f;
    f.finish();
    EXPECT_TRUE(f.reports.all().empty());
    f.feed(sec);  // stopping: ignored
    EXPECT_TRUE(f.reports.all().empty());
}

TEST(RollingChunkWriter, WritesDecodableAudioChunksThatAddUpToTheTake) {
    testing::ScratchFolder folder;
    ChunkReports reports;
    RollingChunkWriter::Options options;
    options.formatFor = [](const MediaSample& s) { return MediaChunkFormat{AudioChunkFormat{48000, s.audio->channels}}; };
    options.writers = std::make_shared<MediaChunkWriterFactoryLive>();
    double hostNow = 0;  // the host clock follows the capture times
    options.clock = [&] { return hostNow; };
    RollingChunkWriter writer(options);
    writer.setChunkReporter(reports.reporter());
    writer.reset(folder / "mic.m4a");

    // 12 s of a 440 Hz tone in 10 ms blocks, with a 2 s pause after 7 s.
    const Nanoseconds t0 = 300 * sec;
    std::int64_t n = 0;
    for (Nanoseconds t{0}; t < 14 * sec; t += 10 * ms) {
        hostNow = secondsOf(t0 + t);
        if (t == 7 * sec) writer.pause();
        if (t == 9 * sec) writer.resume();
        auto block = std::make_shared<AudioBlock>();
        block->channels = 2;
        for (int i = 0; i < 480; ++i, ++n) {
            const float v = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(n) / 48000));
            block->samples.push_back(v);
            block->samples.push_back(v);
        }
        Nanoseconds normalized{0};
        if (writer.admit(t0 + t, normalized) == RollingChunkWriter::Admission::accepted) {
            writer.write(MediaSample{t0 + t, 10 * ms, block, nullptr}, normalized);
        }
    }
    writer.sealActive();
    ASSERT_TRUE(writer.waitForSeals({}, {}));

    const auto sealed = reports.sealed();
    ASSERT_EQ(sealed.size(), 3u);
    double total = 0;
    for (const TrackChunk& chunk : sealed) {
        SCOPED_TRACE(chunk.file);
        EXPECT_EQ(chunk.lifecycle, TrackChunkLifecycle::finalized);
        const auto media = testing::decodeMedia(folder / chunk.file);
        ASSERT_TRUE(media.opened);
        EXPECT_EQ(media.codec, "aac");
        EXPECT_EQ(media.channels, 2);
        EXPECT_NEAR(media.duration, *chunk.sessionEndSeconds - *chunk.sessionStartSeconds, 0.05);
        EXPECT_NEAR(*media.firstTime, 0.0, 0.001);
        EXPECT_GT(media.rms(0.05, media.duration - 0.05), 0.15);
        EXPECT_EQ(*chunk.byteCount, static_cast<std::int64_t>(std::filesystem::file_size(folder / chunk.file)));
        EXPECT_EQ(chunk.mediaDurationSeconds, MediaDurationProbe::duration(folder / chunk.file)) << "measured as sealed";
        total += media.duration;
    }
    EXPECT_NEAR(total, 12.0, 0.05);
}

}  // namespace
}  // namespace brivel
