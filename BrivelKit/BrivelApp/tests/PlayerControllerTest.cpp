// Playback of a chunked project: exact pictures when seeking either way, playing across a
// cut on the sound clock, the sound of muted and sped-up segments, the same pictures the
// export writes, a play right after an edit starting with the edited picture, the steps each
// play tells an observer, and a clock that runs ahead of the pictures.
#include "CounterProject.h"
#include "EngineTextLeak.h"

#include "Foundation/FileLog.h"
#include "Foundation/IdGenerator.h"
#include "EditModel/Timeline.h"
#include "Playback/PlaybackFrameRenderer.h"
#include "RenderEngine/Exporter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brivel {
namespace {

// Small frames: the counter fixtures' fixed bitrate keeps every block row readable.
constexpr int width = 192;
constexpr int height = 108;

using test::counterOf;

bool waitFor(const std::function<bool()>& done, int milliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A package whose screen is 3 chunks of 1 s of counter frames (0 ... 89) at 30 fps.
class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        package = std::filesystem::path(folder.path().toStdString()) / "take.brivelproj";
        test::writeCounterProject(package, 3, width, height, 3);
        model = EditorViewModel::load(package);
    }
    std::unique_ptr<PlayerController> makePlayer(
        AudioOutputFactory outputs = [] { return std::make_unique<AudioOutputNull>(); },
        PlaybackClock::Now monotonic = &std::chrono::steady_clock::now) {
        auto player = test::playerOver(*model, package, std::move(outputs), 0, 0, std::move(monotonic));
        player->markFirstPictureShown();  // behind a preview with its first picture on screen
        return player;
    }
    QTemporaryDir folder;
    std::filesystem::path package;
    std::unique_ptr<EditorViewModel> model;
};

// A rebuild after an edit that cannot be played (a voice-over whose file was deleted or is
// damaged, a package whose derived folder is a file, so the silence under it cannot be written)
// says why in our words in either language, never the engine's, and the next edit rebuilds again.
TEST_F(Playback, ARebuildThatFailsSaysWhyInEitherLanguage) {
    auto player = makePlayer();
    int rebuilt = 0;
    QObject::connect(player.get(), &PlayerController::mediaRebuilt, [&] { ++rebuilt; });
    IdGeneratorLive ids;
    const auto voiceOver = [&] { return TrackMediaEdit::voiceOver({0.5, 1.5}, ids); };
    struct Case {
        const char* name;
        std::function<TrackMediaEdit()> edit;  // the edit, with the package made to fail it
        const char* english;
        const char* russian;
    };
    const Case cases[] = {
        {"deleted", voiceOver, "a file it needs is missing", "нужный файл не найден"},
        {"damaged",
         [&] {
             TrackMediaEdit edit = voiceOver();
             const std::filesystem::path file = *edit.file(package);
             std::filesystem::create_directories(file.parent_path());
             std::ofstream(file) << "not a sound file";
             return edit;
         },
         "a file it needs is damaged or cannot be read", "нужный файл повреждён или не читается"},
        {"derived folder in the way",
         [&] {
             std::filesystem::remove_all(package / "derived");
             std::ofstream(package / "derived") << "a file";
             return TrackMediaEdit::silencedMicrophone({0.5, 1.5}, ids);
         },
         "the file could not be written", "не удалось записать файл"},
    };
    for (const Case& c : cases) {
        for (const char* language : {"english", "russian"}) {
            const bool english = std::string(language) == "english";
            SCOPED_TRACE(std::string(c.name) + " in " + language);
            test::showInterfaceIn(language);
            const int rejections = model->rejectionSeq();
            model->addTrackMediaEdit(c.edit());
            ASSERT_TRUE(waitFor([&] { return model->rejectionSeq() > rejections; }));
            EXPECT_EQ(model->lastRejection().value_or(QString()),
                      QString::fromUtf8(english ? "The preview could not be updated: " : "Не удалось обновить предпросмотр: ") +
                          QString::fromUtf8(english ? c.english : c.russian));
            std::error_code ignored;
            std::filesystem::remove(package / "derived", ignored);  // only a file: a folder stays
            const int before = rebuilt;
            model->undo();
            ASSERT_TRUE(waitFor([&] { return rebuilt > before; }));
        }
    }
    test::showInterfaceIn();
    player->seek(1.0, true);
    ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == 1.0 && !player->currentFrame().isNull(); }));
    EXPECT_EQ(counterOf(player->currentFrame()), 30);
}

TEST_F(Playback, SeeksShowTheExactPictureForwardsAndBackwards) {
    // Cut 1.0 ... 2.0 out: edited 1.5 shows source 2.5.
    ASSERT_TRUE(model->removeSourceRanges({{1.0, 2.0}}));
    auto player = makePlayer();
    struct Step { double edited; int counter; };
    for (const Step& step : {Step{1.5, 75}, {0.5, 15}, {1.9, 87}, {0.0, 0}, {1.0, 60}, {0.9667, 29}}) {
        SCOPED_TRACE(step.edited);
        player->seek(step.edited, true);
        EXPECT_EQ(model->playheadEdited(), step.edited);
        ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == step.edited && !player->currentFrame().isNull(); }));
        EXPECT_EQ(counterOf(player->currentFrame()), step.counter);
    }
}

TEST_F(Playback, AFreezeRebuildsThePicturesOffTheGuiThreadAndTheLatestRebuildWins) {
    auto player = makePlayer();
    int rebuilt = 0;
    QObject::connect(player.get(), &PlayerController::mediaRebuilt, [&] { ++rebuilt; });
    player->seek(1.5, true);
    ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == 1.5 && !player->currentFrame().isNull(); }));
    EXPECT_EQ(counterOf(player->currentFrame()), 45);

    // Two changes in a row: the first rebuild's result is dropped, the second shows the freeze.
    model->freezeScreen({1.0, 2.0});
    model->freezeScreen({0.5, 2.0});
    ASSERT_TRUE(waitFor([&] { return rebuilt > 0; }));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(rebuilt, 1);
    // The picture showing when the freeze begins (14 at 0.467 s) holds through it.
    ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == 1.5 && counterOf(player->currentFrame()) == 14; }));
    player->seek(1.9, true);
    ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == 1.9; }));
    EXPECT_EQ(counterOf(player->currentFrame()), 14);
    player->seek(2.5, true);
    ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == 2.5; }));
    EXPECT_EQ(counterOf(player->currentFrame()), 75);
}

TEST_F(Playback, PicturesComeAtTheDisplaySizeTooAndFollowItWhilePaused) {
    auto player = makePlayer();
    // Read at the recording's size, as the counter's blocks are laid out.
    const auto displayCounter = [&] { return counterOf(player->currentDisplayFrame().scaled(width, height)); };
    player->setDisplaySize(QSize(96, 54));
    player->seek(1.5, true);
    ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == 1.5 && player->currentDisplayFrame().size() == QSize(96, 54); }));
    EXPECT_EQ(displayCounter(), 45);
    EXPECT_EQ(player->currentFrame().size(), QSize(width, height));  // the full picture stays as it was
    // A new size while paused scales the picture on show again, without a seek, and without
    // drawing it anew: the full picture is the one made before.
    const qint64 full = player->currentFrame().cacheKey();
    player->setDisplaySize(QSize(144, 81));
    ASSERT_TRUE(waitFor([&] { return player->currentDisplayFrame().size() == QSize(144, 81); }));
    EXPECT_EQ(player->currentFrameEdited(), 1.5);
    EXPECT_EQ(displayCounter(), 45);
    EXPECT_EQ(player->currentFrame().cacheKey(), full);
    // At the recording's own size the full picture is the one to show.
    player->setDisplaySize(QSize(width, height));
    ASSERT_TRUE(waitFor([&] { return player->currentDisplayFrame().isNull() && !player->currentFrame().isNull(); }));
}

// Measures real time: runs alone (scripts/test's REALTIME list).
class PlaybackTiming : public Playback {};

// A sound device slow to open: it asks for its first sound only after `delay`, then takes it
// at the pace of the monotonic clock.
class SlowAudioOutput final : public AudioOutput {
public:
    SlowAudioOutput(std::chrono::milliseconds delay, std::atomic<bool>& pulled) : delay(delay), pulled(pulled) {}
    ~SlowAudioOutput() override { stop(); }
    void start(Pull pull) override {
        stop();
        opening = std::jthread([this, pull = std::move(pull)](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            if (never.wait_for(lock, stop, delay, [] { return false; }) || stop.stop_requested()) return;
            device.start([this, pull](float* samples, std::size_t frames) {
                pulled = true;
                return pull(samples, frames);
            });
        });
    }
    void stop() override {
        opening = {};  // joins
        device.stop();
    }
    double playedSeconds() const override { return device.playedSeconds(); }

private:
    const std::chrono::milliseconds delay;
    std::atomic<bool>& pulled;
    AudioOutputNull device;
    std::jthread opening;
};

TEST_F(PlaybackTiming, PicturesMoveAtOnceWhileTheSoundDeviceOpensAndFollowTheSoundOnceItJoins) {
    std::atomic<bool> pulled = false;
    auto player = makePlayer([&] { return std::make_unique<SlowAudioOutput>(std::chrono::milliseconds(1200), pulled); });
    ASSERT_TRUE(waitFor([&] { return !player->currentFrame().isNull(); }));
    struct Shown { double edited; double clock; bool soundPulled; int counter; };
    std::vector<Shown> shown;
    QObject::connect(player.get(), &PlayerController::frameChanged, [&] {
        shown.push_back({player->currentFrameEdited(), player->clockEdited(), pulled.load(),
                         counterOf(player->currentFrame())});
    });
    player->play();
    ASSERT_TRUE(waitFor([&] { return !shown.empty(); }, 3000));
    EXPECT_GT(shown.front().edited, 0) << "the picture on show was made again";
    EXPECT_FALSE(shown.front().soundPulled) << "the first moving picture waited for the sound device";
    ASSERT_TRUE(waitFor([&] { return !player->isPlaying(); }, 8000));

    // Pictures before and after the sound joined, in order, each the one of its time, and the
    // clock never went back when the sound took it over.
    const auto joined = std::find_if(shown.begin(), shown.end(), [](const Shown& s) { return s.soundPulled; });
    EXPECT_GT(joined - shown.begin(), 10);
    EXPECT_GT(shown.end() - joined, 10);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GT(shown[i].edited, shown[i - 1].edited);
        EXPECT_GE(shown[i].clock, shown[i - 1].clock);
    }
    for (const Shown& s : shown) EXPECT_EQ(s.counter, static_cast<int>(std::lround(s.edited * 30))) << s.edited;
    EXPECT_GE(model->playheadEdited(), 3.0 - PlayerController::endMargin);
}

TEST_F(PlaybackTiming, PlaysAcrossACutOnTheSoundClockAndPausesAtTheEnd) {
    ASSERT_TRUE(model->removeSourceRanges({{1.0, 2.0}}));  // edited 0 ... 2
    auto player = makePlayer();
    struct Shown { double edited; double clock; int counter; };
    std::vector<Shown> shown;
    QObject::connect(player.get(), &PlayerController::frameChanged, [&] {
        shown.push_back({player->currentFrameEdited(), player->clockEdited(), counterOf(player->currentFrame())});
    });
    player->play();
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(waitFor([&] { return !player->isPlaying(); }, 8000));
    EXPECT_GE(model->playheadEdited(), 2.0 - PlayerController::endMargin);

    ASSERT_GE(shown.size(), 40u);  // of 60 frames, on a busy machine
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i].edited, shown[i - 1].edited);
    std::size_t late = 0;
    for (const Shown& s : shown) {
        // Each picture is the one of its time, nothing of the cut shows, and it is on time.
        const int expected = static_cast<int>(std::lround((s.edited < 1 - 1e-9 ? s.edited : s.edited + 1) * 30));
        EXPECT_EQ(s.counter, expected) << s.edited << " clock " << s.clock;
        EXPECT_FALSE(s.counter >= 30 && s.counter < 60) << s.edited;
        if (std::abs(s.clock - s.edited) >= 1.5 / 30) ++late;
    }
    EXPECT_LE(late, shown.size() / 10);  // the GUI thread of a busy machine may be late now and then
    EXPECT_EQ(player->frameStatistics().shown, static_cast<std::int64_t>(shown.size()));
}

// The pictures of the recording, for a renderer of its own.
PlaybackFrameRenderer::Media pictureMedia(const std::filesystem::path& package, const EditorViewModel& model) {
    IdGeneratorLive ids;
    const PlaybackSources sources = ScreenPlaybackAssetBuilder::sources(package, model.manifest(), model.state(), ids);
    PlaybackFrameRenderer::Media media;
    media.projectURL = package;
    media.screen = sources.screen.asset.video;
    media.screenLeadIn = sources.screen.leadIn;
    return media;
}

// The rule for a machine too busy to make every picture in time, on clocks the test moves: the
// play's clock jumps ahead of the pictures read so far, and the next picture read is the one at the
// clock. Those between are dropped unread; of those read before the jump (a renderer with one
// composer holds four), a late one shows only while nothing later is made. Each picture is shown or
// dropped once.
TEST_F(Playback, AClockAheadOfThePicturesShowsTheOneAtItAndDropsThoseBehind) {
    std::atomic<double> clock = 0;
    test::ManualTime time;  // stands: making a picture takes no time on it
    std::mutex mutex;
    std::vector<std::pair<double, double>> shown;  // edited time, clock when handed out
    PlaybackFrameRenderer renderer(
        pictureMedia(package, *model), model->state(), width, height,
        [&](PlaybackFrameRenderer::Frame frame) {
            std::lock_guard lock(mutex);
            shown.emplace_back(frame.edited, clock.load());
        },
        [now = time.source()] { return std::chrono::duration<double>(now().time_since_epoch()).count(); }, 1);
    const auto handedOut = [&](double edited) {
        return waitFor([&] {
            std::lock_guard lock(mutex);
            return std::any_of(shown.begin(), shown.end(), [&](const auto& s) { return std::abs(s.first - edited) < 1e-9; });
        }, 60000);
    };
    renderer.show(0);
    ASSERT_TRUE(handedOut(0));
    {
        std::lock_guard lock(mutex);
        shown.clear();
    }
    const std::int64_t droppedBefore = renderer.statistics().dropped;
    renderer.play([&] { return clock.load(); });
    clock = 1.0 / 30;
    ASSERT_TRUE(handedOut(1.0 / 30));
    double before = 1.0 / 30;  // the clock before the jump, where the picture on show is
    for (const double jump : {1.0, 2.0}) {
        SCOPED_TRACE(jump);
        clock = jump;
        ASSERT_TRUE(handedOut(jump));
        std::lock_guard lock(mutex);
        std::string told;
        for (const auto& [edited, at] : shown) told += std::to_string(std::lround(edited * 30)) + "@" + std::to_string(at).substr(0, 5) + " ";
        SCOPED_TRACE("shown (frame@clock): " + told);
        const std::int64_t dropped = renderer.statistics().dropped - droppedBefore;
        EXPECT_EQ(static_cast<std::int64_t>(shown.size()) + dropped, std::lround(jump * 30))
            << "frames 1 ... " << std::lround(jump * 30) << " each shown or dropped once";
        for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i].first, shown[i - 1].first);
        // Shown after the jump: some of the pictures read before it, then the one at the clock.
        const auto readBefore = std::lround(before * 30) + 4;
        for (const auto& [edited, at] : shown)
            if (at == jump) {
                EXPECT_TRUE(std::lround(edited * 30) <= readBefore || edited >= jump - 1e-9) << edited;
            }
        before = jump;
    }
    renderer.pause();
    renderer.retire();
}

// A machine too busy to take every picture in time, on the real clock: each picture handed out
// holds the presenter for three frame times, as a loaded machine would. Fewer pictures show, each
// with the clock, rather than every picture ever further behind it. The slowness is the test's
// own, so the result does not depend on how fast this machine is.
TEST_F(PlaybackTiming, AMachineTooBusyForEveryPictureShowsFewerOnesWithTheClock) {
    const PlaybackFrameRenderer::Media media = pictureMedia(package, *model);
    constexpr double rate = 2;
    constexpr double period = 1.0 / 30 / rate;  // of the machine's own time
    const auto busy = std::chrono::duration<double>(3 * period);

    std::atomic<std::int64_t> began = 0;  // when the clock started, in ns of the steady clock (0: not yet)
    const auto clock = [&] {
        const std::int64_t start = began;
        const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
        return start ? std::min(3.0, rate * (now - start) / 1e9) : 0.0;
    };
    std::mutex mutex;
    bool playing = false;
    std::vector<std::pair<double, double>> shown;  // edited time, clock when handed out
    PlaybackFrameRenderer renderer(
        media, model->state(), 1920, 1080,
        [&](PlaybackFrameRenderer::Frame frame) {
            {
                std::lock_guard lock(mutex);
                shown.emplace_back(frame.edited, clock());
                if (!playing) return;
            }
            std::this_thread::sleep_for(busy);  // the presenter held, as a loaded machine holds it
        },
        [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }, 1);
    renderer.show(0);  // the files open and the compositor draws its first, slow picture
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return !shown.empty();
    }));
    {
        std::lock_guard lock(mutex);
        shown.clear();
        playing = true;
    }
    began = std::chrono::steady_clock::now().time_since_epoch().count();
    renderer.play(clock, std::nullopt, rate);
    // The play runs its course on the real clock: what is measured is its pace.
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(2500 / rate)));
    renderer.pause();
    renderer.retire();
    const PlaybackFrameRenderer::Statistics statistics = renderer.statistics();
    std::lock_guard lock(mutex);

    // At most one picture in three can be taken; the rest are left out.
    EXPECT_GE(statistics.dropped, 10);
    ASSERT_GE(shown.size(), 6u);
    // What each later picture lags behind the clock, in ms of the machine's own time. A picture may
    // now and then wait for the decoder to catch up, a few hundred ms on a busy machine; but most
    // pictures are with the clock (within the time a picture is held, and a frame), and no wait
    // lasts. A player that showed every picture would be ever further behind: a second by the end.
    std::vector<double> lags;
    for (auto it = shown.begin() + 3; it != shown.end(); ++it) lags.push_back((it->second - it->first) / rate * 1000);
    std::string told;
    for (const double lag : lags) told += std::to_string(lag).substr(0, 5) + " ";
    std::vector<double> sorted = lags;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_LE(sorted[sorted.size() / 2], (busy.count() + period) * 1000) << "the lags in ms: " << told;
    EXPECT_LE(sorted.back(), 333) << "the lags in ms: " << told;
}

TEST_F(Playback, PicturesMatchWhatTheExportWrites) {
    model->setPadding(20);
    model->setRadius(24);
    model->createZoomRegion(0.5, 2.5);
    model->addPrivacyRegion(0.5, 0.4, 0.3, 0.3);
    ASSERT_TRUE(model->removeSourceRanges({{1.2, 1.6}}));
    const std::filesystem::path output = std::filesystem::path(folder.path().toStdString()) / "out.mp4";
    Exporter().exportVideo({package, model->state(), model->manifest(), output}, {}, {});
    std::vector<PicturePtr> exported;
    auto decoder = VideoFileDecoder::open(output);
    ASSERT_TRUE(decoder);
    while (auto picture = decoder->next()) exported.push_back(picture->frame);

    auto player = makePlayer();
    for (double edited : {0.2, 0.8, 1.3, 1.9, 2.5}) {
        SCOPED_TRACE(edited);
        player->seek(edited, true);
        ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == edited && !player->currentFrame().isNull(); }));
        ASSERT_NO_FATAL_FAILURE(test::expectShownAsExported(player->currentFrame(), exported, edited));
    }
}

struct FirstMotion {
    QImage image;
    double edited = -1;
    PlaybackFrameRenderer::Statistics statistics;  // when it showed
};

// The time of the frame after `edited` on the 30 fps grid.
double frameAfter(double edited) { return (std::floor(edited * 30 + 1e-6) + 1) / 30; }

// Plays from the paused playhead until a picture after it shows, then pauses. A player on `time`
// has its clock moved to the frame after the playhead as the play begins, and standing there.
FirstMotion playToFirstMotion(PlayerController& player, const EditorViewModel& model,
                              test::ManualTime* time = nullptr) {
    const double from = model.playheadEdited();
    FirstMotion first;
    const QMetaObject::Connection watch = QObject::connect(&player, &PlayerController::frameChanged, [&] {
        if (first.edited < 0 && player.currentFrameEdited() > from + 1e-6)
            first = {player.currentFrame(), player.currentFrameEdited(), player.frameStatistics()};
    });
    player.play();
    if (time) time->advance(frameAfter(from) - from);
    waitFor([&] { return first.edited >= 0; });
    QObject::disconnect(watch);
    player.pause();
    return first;
}

// Paused at `edited` with the picture after it made ahead.
bool pausedAndPrepared(PlayerController& player, double edited) {
    player.seek(edited, true);
    return waitFor([&] {
        return player.currentFrameEdited() == edited && player.frameStatistics().prepared > 0 &&
               player.frameStatistics().preparations == 1;
    });
}

// The steps an observer was told, in the order told.
class StepLog final : public PlaybackPhaseObserver {
public:
    void reached(Phase phase) override {
        std::lock_guard lock(mutex);
        steps.push_back(phase);
    }
    std::vector<Phase> told() {
        std::lock_guard lock(mutex);
        return steps;
    }
    std::vector<Phase> take() {
        std::lock_guard lock(mutex);
        return std::exchange(steps, {});
    }

private:
    std::mutex mutex;  // guards steps
    std::vector<Phase> steps;
};

TEST_F(Playback, EachPlayTellsItsStepsOnceInOrderAndNothingWithoutAnObserver) {
    using Phase = PlaybackPhaseObserver::Phase;
    auto player = makePlayer();
    auto log = std::make_shared<StepLog>();
    player->setPhaseObserver(log);
    const auto toldOnce = [&](Phase phase) {
        const std::vector<Phase> steps = log->told();
        return std::count(steps.begin(), steps.end(), phase) == 1;
    };
    // Plays one after another: the play's threads, parked in between, are woken each time.
    for (double at : {0.0, 1.5, 0.5}) {
        SCOPED_TRACE(at);
        player->seek(at, true);
        ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == at; }));
        log->take();
        player->play();
        ASSERT_TRUE(waitFor([&] {
            return player->currentFrameEdited() > at && toldOnce(Phase::firstPictureHandedOut) &&
                   toldOnce(Phase::soundJoined);
        }));
        player->pause();
        const std::vector<Phase> steps = log->take();
        for (int phase = 0; phase < PlaybackPhaseObserver::phaseCount; ++phase)
            EXPECT_EQ(std::count(steps.begin(), steps.end(), static_cast<Phase>(phase)), 1) << "step " << phase;
        const std::vector<Phase> picture{Phase::playCalled,        Phase::playTaken,
                                         Phase::pipelineRunning,   Phase::firstPicturesRead,
                                         Phase::firstPictureComposed, Phase::firstPictureHandedOut};
        std::vector<Phase> pictureSteps;
        std::copy_if(steps.begin(), steps.end(), std::back_inserter(pictureSteps), [&](Phase phase) {
            return std::find(picture.begin(), picture.end(), phase) != picture.end();
        });
        EXPECT_EQ(pictureSteps, picture);
    }
    player->setPhaseObserver(nullptr);
    player->seek(0.0, true);
    ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == 0.0; }));
    const FirstMotion first = playToFirstMotion(*player, *model);
    EXPECT_GT(first.edited, 0);
    EXPECT_TRUE(log->take().empty());
}

TEST_F(Playback, APlayRightAfterAnEditStartsWithThePictureTheEditPutsThere) {
    struct Case {
        const char* name;
        std::function<void(EditorViewModel&)> before;  // the edit as it stands before pausing
        std::function<void(EditorViewModel&, PlayerController&)> edit;
        bool keepsPicture;  // the edit cannot change the picture made ahead
        bool counterReadable;
    };
    const auto cut = [](double from, double to) {
        return [from, to](EditorViewModel& m, PlayerController&) { ASSERT_TRUE(m.removeSourceRanges({{from, to}})); };
    };
    const auto trimOnly = [](double start, double end) {
        return [start, end](EditorViewModel& m, PlayerController&) { m.trimSegment(m.state().segments.front().id, start, end); };
    };
    const Case cases[] = {
        {"a cut after the next picture", {}, cut(2.0, 2.5), true, true},
        {"a cut right after the playhead", {}, cut(1.02, 1.5), false, true},
        {"a cut before the playhead, which stays", {}, cut(0.2, 0.7), false, true},
        {"a cut before the playhead, which moves with its moment",
         {},
         [](EditorViewModel& m, PlayerController& p) {
             ASSERT_TRUE(m.removeSourceRanges({{0.2, 0.7}}));
             p.seek(Timeline::editedTime(1.0, m.state().segments), true);
         },
         true, true},
        {"a cut shorter than a quarter second before the playhead, which moves with its moment",
         {},
         [](EditorViewModel& m, PlayerController& p) {
             ASSERT_TRUE(m.removeSourceRanges({{0.8, 0.9}}));
             p.seek(Timeline::editedTime(1.0, m.state().segments), true);
         },
         true, true},
        {"a trim of the end", {}, trimOnly(0.0, 2.5), true, true},
        {"a trim of the start", {}, trimOnly(0.3, 3.0), false, true},
        {"an undo of a cut", [](EditorViewModel& m) { m.removeSourceRanges({{0.2, 0.7}}); },
         [](EditorViewModel& m, PlayerController&) { m.undo(); }, false, true},
        {"a redo of a cut",
         [](EditorViewModel& m) {
             m.removeSourceRanges({{0.2, 0.7}});
             m.undo();
         },
         [](EditorViewModel& m, PlayerController&) { m.redo(); }, false, true},
        {"a zoom over the playhead", {}, [](EditorViewModel& m, PlayerController&) { m.createZoomRegion(0.5, 2.5); },
         false, false},
        {"a privacy region", {}, [](EditorViewModel& m, PlayerController&) { m.addPrivacyRegion(0.5, 0.4, 0.3, 0.3); },
         false, false},
        {"a padding", {}, [](EditorViewModel& m, PlayerController&) { m.setPadding(20); }, false, false},
        {"the sound's gains", {},
         [](EditorViewModel& m, PlayerController&) {
             AudioMixState mix = m.effectiveAudioMix();
             mix.systemGain = 0.5;
             m.setAudioMix(mix);
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model = EditorViewModel::load(package);
        if (c.before) c.before(*model);
        // The play's clock reaches the frame after the playhead and stands there, however long the
        // machine takes to make it.
        test::ManualTime time;
        auto player = makePlayer([] { return std::make_unique<test::SilentOutput>(); }, time.source());
        ASSERT_TRUE(pausedAndPrepared(*player, 1.0));
        const std::int64_t preparedBefore = player->frameStatistics().prepared;
        c.edit(*model, *player);
        const double playhead = model->playheadEdited();
        const FirstMotion first = playToFirstMotion(*player, *model, &time);
        ASSERT_GE(first.edited, 0);
        // The picture after the playhead, not one further on.
        EXPECT_NEAR(first.edited, frameAfter(playhead), 1e-9);
        if (c.keepsPicture) {
            EXPECT_EQ(first.statistics.prepared, preparedBefore) << "made again though nothing changed";
        }

        // The edited composition's own picture at that time, from a player that never saw the
        // edit before.
        auto reference = makePlayer();
        reference->seek(first.edited, true);
        ASSERT_TRUE(waitFor([&] { return reference->currentFrameEdited() == first.edited && !reference->currentFrame().isNull(); }));
        EXPECT_LT(test::meanDifference(first.image, reference->currentFrame()), 1.0) << "at edited " << first.edited;
        if (c.counterReadable) {
            EXPECT_EQ(counterOf(first.image),
                      static_cast<int>(std::lround(Timeline::sourceTime(first.edited, model->state().segments) * 30)));
        }
    }
}

TEST_F(Playback, WhatFollowsTheFirstPictureWaitsUntilItIsOnScreenOrTwoSecondsWentBy) {
    // As the editor makes it: the preview has not shown the first picture yet.
    for (const bool shownOnScreen : {true, false}) {
        SCOPED_TRACE(shownOnScreen ? "the preview shows it" : "the preview never says so");
        auto player = test::playerOver(*model, package);
        int told = 0;
        QObject::connect(player.get(), &PlayerController::firstPictureShownChanged, [&] { ++told; });
        ASSERT_TRUE(waitFor([&] { return !player->currentFrame().isNull(); }));
        QElapsedTimer made;
        made.start();
        // Well past the moment the picture after it is made ahead of a play: nothing yet.
        while (made.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(player->frameStatistics().prepared, 0);
        EXPECT_EQ(player->frameStatistics().preparations, 0);
        EXPECT_FALSE(player->firstPictureShown());

        if (shownOnScreen) player->markFirstPictureShown();
        ASSERT_TRUE(waitFor([&] { return player->frameStatistics().prepared > 0 && player->firstPictureShown(); }));
        EXPECT_EQ(told, 1);
        if (shownOnScreen) {
            EXPECT_LT(made.elapsed(), 2000) << "it waited for the two seconds all the same";
        }
        // Played now, the pictures move on from the one on show.
        const FirstMotion first = playToFirstMotion(*player, *model);
        EXPECT_GT(first.edited, 0);
    }
}

TEST_F(Playback, EditsInQuickSuccessionNeitherWaitForNorKeepPicturesNobodyShows) {
    // Large pictures, slow to make: an edit comes long before the picture of the last one is made.
    auto player = test::playerOver(*model, package, [] { return std::make_unique<AudioOutputNull>(); }, 3840, 2160);
    player->markFirstPictureShown();
    ASSERT_TRUE(pausedAndPrepared(*player, 1.0));
    const std::int64_t preparedBefore = player->frameStatistics().prepared;
    ASSERT_TRUE(model->createZoomRegion(0.5, 2.5));
    const std::string zoom = model->state().zoomRegions.front().id;
    constexpr int edits = 30;
    for (int i = 0; i < edits; ++i) {
        model->updateZoomRegion(zoom, [i](ZoomRegion& z) { z.x = 20 + 2 * i; });
        QCoreApplication::processEvents();  // each edit reaches the pictures on its own
    }
    const FirstMotion first = playToFirstMotion(*player, *model);
    ASSERT_GE(first.edited, 0);
    // Of the pictures asked for, those overtaken before they were begun were never made.
    EXPECT_LE(first.statistics.prepared - preparedBefore, edits / 2);

    auto reference = test::playerOver(*model, package, [] { return std::make_unique<AudioOutputNull>(); }, 3840, 2160);
    reference->seek(first.edited, true);
    ASSERT_TRUE(waitFor([&] { return reference->currentFrameEdited() == first.edited && !reference->currentFrame().isNull(); }));
    EXPECT_LT(test::meanDifference(first.image, reference->currentFrame()), 1.0);

    // Once the paused picture has stood, only the one after it is held.
    ASSERT_TRUE(waitFor([&] { return player->frameStatistics().prepared > first.statistics.prepared; }));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(player->frameStatistics().preparations, 1);
}

}  // namespace
}  // namespace brivel
