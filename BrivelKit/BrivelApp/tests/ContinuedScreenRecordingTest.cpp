// An older take whose screen is one file continued in others, with a screen start time the
// host clock got plainly wrong: the editor's player and the export show every file, end to
// end, at the lead-in recovered from the first file's length.
#include "CounterProject.h"
#include "EventLoopWait.h"

#include "Foundation/FileLog.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/RenderError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace brivel {
namespace {

constexpr int width = 192;
constexpr int height = 108;
constexpr double sessionStart = 1000;
// The first continuation began a little under 0.8 s into the session, after 1 s of the first
// file: the first file began that much before the session (its recorded start says 5 s after).
// Half a frame off the frame grid, so that every session time falls inside one picture.
constexpr double leadIn = 0.2 + 1.0 / 60;

class ContinuedScreen : public ::testing::Test {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        package = std::filesystem::path(folder.path().toStdString()) / "take.brivelproj";
        // Three files of 1 s of counter frames: 0 ... 29, 30 ... 59, 60 ... 89.
        test::writeCounterFile(package / "screen.mp4", 0, 30, width, height);
        test::writeCounterFile(package / "screen-1.mp4", 30, 30, width, height);
        test::writeCounterFile(package / "screen-2.mp4", 60, 30, width, height);
        const ProjectManifest manifest = ProjectManifest::standard(
            3 - leadIn, width, height, 30, false, false, false, "2025-03-01T00:00:00Z", sessionStart + 5,
            std::nullopt, std::nullopt, sessionStart,
            {{"screen-1.mp4", sessionStart + 1 - leadIn}, {"screen-2.mp4", sessionStart + 2 - leadIn}},
            RecordingMode::screen, std::nullopt);
        ProjectStore().create(package, manifest, std::nullopt, std::nullopt, std::nullopt);
        model = EditorViewModel::load(package);
    }
    QTemporaryDir folder;
    std::filesystem::path package;
    std::unique_ptr<EditorViewModel> model;
};

TEST_F(ContinuedScreen, ThePlayerAndTheExportShowEveryFileAtTheRecoveredLeadIn) {
    // Session time t shows file time t + lead-in of the three files laid end to end.
    auto player = test::playerOver(*model, package);
    for (double edited : {0.5, 1.5, 2.5, 0.1}) {
        SCOPED_TRACE(edited);
        player->seek(edited, true);
        ASSERT_TRUE(waitFor([&] { return player->currentFrameEdited() == edited && !player->currentFrame().isNull(); }));
        EXPECT_EQ(test::counterOf(player->currentFrame()), static_cast<int>(std::floor((edited + leadIn) * 30)));
    }

    const std::filesystem::path output = std::filesystem::path(folder.path().toStdString()) / "out.mp4";
    Exporter().exportVideo({package, model->state(), model->manifest(), output}, {}, {});
    const std::vector<int> counters = test::countersOf(output);
    ASSERT_EQ(counters.size(), 84u);
    for (std::size_t i = 0; i < counters.size(); ++i) ASSERT_EQ(counters[i], static_cast<int>(i) + 6) << "frame " << i;
}

TEST_F(ContinuedScreen, AnExportRefusesAScreenWhoseContinuationIsLost) {
    std::filesystem::remove(package / "screen-2.mp4");
    const std::filesystem::path output = std::filesystem::path(folder.path().toStdString()) / "out.mp4";
    try {
        Exporter().exportVideo({package, model->state(), model->manifest(), output}, {}, {});
        FAIL() << "exported without the last screen file";
    } catch (const RenderError& error) {
        EXPECT_NE(std::string(error.what()).find("screen-2.mp4"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace brivel
