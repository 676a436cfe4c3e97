// The player's own logic over a playback engine that makes nothing: what it asks the engine
// for as the user plays, seeks and edits, and what it says when the engine fails.

#include "BrivelApp/Editor/AudioOutputNull.h"
#include "BrivelApp/Editor/PlayerController.h"

#include "CounterProject.h"
#include "EditorFixture.h"
#include "EventLoopWait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace brivel {
namespace {

// The arguments one call to sound() carried, so a test can check the edited time and the rate that
// sound was started from.
struct SoundAsked {
    double startEdited = 0;
    double rate = 0;
};

// startAt hands back the edited time it was asked for unchanged, and pull reports that it wrote no
// frames, so the player gets sound that never produces samples.
class SilentSound final : public PlaybackSound {
public:
    void setMix(const AudioMixState&) override {}
    std::optional<double> startAt(double edited) override { return edited; }
    std::size_t pull(float*, std::size_t) override { return 0; }
};

class NoPictures final : public PlaybackPictures {
public:
    // Each retire() adds one to a counter owned by the engine, so the test can see when the player
    // gives up a set of pictures.
    explicit NoPictures(int& retired) : retired(retired) {}
    void setState(EditState) override {}
    void placeCameraAtOnce() override {}
    void setDisplaySize(QSize) override {}
    void show(double, std::optional<EditState>) override {}
    void play(MasterClock, std::optional<EditState>, double) override {}
    void pause() override {}
    void firstPictureOnScreen() override {}
    void setPhaseObserver(std::shared_ptr<PlaybackPhaseObserver>) override {}
    void retire() override { ++retired; }
    Statistics statistics() const override { return {}; }

private:
    int& retired;
};

// Records what it is asked for (the GUI thread asks for pictures and sound; a rebuild asks for
// sources on a worker). Its sources fail once `failing` is set.
class FakePlayback final : public Playback {
public:
    // The count goes up before the failure check, so failed attempts are counted too.
    PlaybackSources sources(const std::filesystem::path&, const ProjectManifest&, const EditState&) override {
        std::lock_guard lock(mutex);
        ++sourcesAsked;
        // The test expects the player's own wording in the rejection, so this message must never
        // reach the user.
        if (failing) throw std::runtime_error("the screen's chunk is gone");
        return {};
    }
    std::unique_ptr<PlaybackPictures> pictures(PlaybackPictures::Media, EditState, int, int, PlaybackPictures::OnFrame,
                                               PlaybackPictures::Monotonic) override {
        ++picturesMade;
        return std::make_unique<NoPictures>(picturesRetired);
    }
    std::shared_ptr<PlaybackSound> sound(const EditState&, const ProjectManifest&, const PlaybackSources&,
                                         const std::filesystem::path&, double startEdited, double rate,
                                         AudioMixState) override {
        // Each call is recorded in order, so a later seek while playing shows up as a second
        // entry.
        sounds.push_back({startEdited, rate});
        return std::make_shared<SilentSound>();
    }
    Envelope micEnvelope(const std::filesystem::path&, std::stop_token) override { return {}; }

    // Guards sourcesAsked and failing, which the test writes on its thread and a rebuild reads on
    // a worker; the other counters are left unguarded.
    std::mutex mutex;
    int sourcesAsked = 0;
    bool failing = false;
    int picturesMade = 0;
    int picturesRetired = 0;
    std::vector<SoundAsked> sounds;
};

class PlayerOverAFakeEngine : public ::testing::Test, protected test::EnglishTexts {
protected:
    PlayerOverAFakeEngine() {
        package = std::filesystem::path(folder.path().toStdString()) / "take.brivelproj";
        test::writeCounterProject(package, 3, 64, 48, 3);
        model = EditorViewModel::load(package);
        // The player starts with empty sources, a sound output that plays nothing, and the real
        // steady clock.
        player = std::make_unique<PlayerController>(*model, engine, PlaybackSources{},
                                                    [] { return std::make_unique<AudioOutputNull>(); },
                                                    &std::chrono::steady_clock::now);
    }
    // Releases the player while the model, engine and temporary folder it refers to still exist.
    ~PlayerOverAFakeEngine() override { player.reset(); }

    QTemporaryDir folder;
    std::filesystem::path package;
    std::unique_ptr<EditorViewModel> model;
    // A shared pointer, because the player holds on to the engine.
    std::shared_ptr<FakePlayback> engine = std::make_shared<FakePlayback>();
    std::unique_ptr<PlayerController> player;
};

TEST_F(PlayerOverAFakeEngine, EachPlayAsksForSoundFromWhereItStartsAtTheRateChosen) {
    // Seek and rate are set before play, so the one sound request must carry 1.25 and 1.5.
    player->seek(1.25);
    player->setPlaybackRate(1.5);
    player->play();
    ASSERT_EQ(engine->sounds.size(), 1u);
    EXPECT_DOUBLE_EQ(engine->sounds[0].startEdited, 1.25);
    EXPECT_DOUBLE_EQ(engine->sounds[0].rate, 1.5);
    // A seek while playing starts the sound anew at its target; pictures are not made again.
    player->seek(2.0);
    EXPECT_TRUE(player->isPlaying());
    ASSERT_EQ(engine->sounds.size(), 2u);
    EXPECT_DOUBLE_EQ(engine->sounds[1].startEdited, 2.0);
    // The one set of pictures is the one the player made when it was built.
    EXPECT_EQ(engine->picturesMade, 1);
    player->pause();
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(PlayerOverAFakeEngine, AFailedRebuildSaysWhyAndKeepsThePicturesItHad) {
    {
        // The flag is set under the lock because the rebuild reads it on a worker.
        std::lock_guard lock(engine->mutex);
        engine->failing = true;
    }
    int rebuilt = 0;
    QObject::connect(player.get(), &PlayerController::mediaRebuilt, [&] { ++rebuilt; });
    model->freezeScreen({0.5, 1.0});
    // waitFor keeps the event loop running until the rejection from the worker's failure has
    // reached the model.
    ASSERT_TRUE(waitFor([&] { return model->lastRejection().has_value(); }));
    EXPECT_EQ(model->lastRejection(), QStringLiteral("The preview could not be updated: an unexpected error occurred"));
    EXPECT_EQ(rebuilt, 0);
    // The failed rebuild neither made new pictures nor retired the ones made at construction.
    EXPECT_EQ(engine->picturesMade, 1);
    EXPECT_EQ(engine->picturesRetired, 0);

    // Once the media opens again, the next edit's rebuild replaces the pictures.
    {
        std::lock_guard lock(engine->mutex);
        engine->failing = false;
    }
    model->freezeScreen({1.5, 2.0});
    ASSERT_TRUE(waitFor([&] { return rebuilt == 1; }));
    // Two sets made and one retired: the rebuild's new pictures replaced those from construction.
    EXPECT_EQ(engine->picturesMade, 2);
    EXPECT_EQ(engine->picturesRetired, 1);
}

}  // namespace
}  // namespace brivel
