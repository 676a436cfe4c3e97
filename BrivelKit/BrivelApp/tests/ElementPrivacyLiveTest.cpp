// Element privacy on a real desktop: a small accessible application (blue name
// field, red-on-green secret field) under the test environment's X server and
// accessibility bus. The secret field is picked through the tracker and a real
// screen take is recorded while the application's window moves under another
// window; every written frame is decoded and checked.

#include "BrivelApp/PrivacyDrawing/ElementPrivacyTracker.h"

#include "Foundation/FileLog.h"
#include "Platform/tests/MediaInspection.h"
#include "Recorder/ScreenCaptureSourceFactory.h"
#include "Recorder/ScreenTrackRecorderLive.h"

#include "privacy-target/PrivacyTargetApp.h"
#include "tracks/ChunkReports.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <unistd.h>

namespace brivel {
namespace {

using namespace std::chrono_literals;

bool ready() { return std::getenv("BRIVEL_TEST_ENV") && std::getenv("DISPLAY"); }

using testing::forEachPicture;
using testing::Picture;

// Pixels of a strong, pure colour: the cores of the test application's letters.
int countPure(const Picture& p, int channel) {
    int n = 0;
    for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
        bool pure = true;
        for (int c = 0; c < 3; ++c) pure = pure && (c == channel ? p.rgb[i + c] > 170 : p.rgb[i + c] < 90);
        n += pure;
    }
    return n;
}

using testing::PrivacyTargetApp;

class ElementPrivacyLive : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ready()) GTEST_SKIP() << "needs scripts/test-env";
        dir = std::filesystem::temp_directory_path() / ("element-privacy-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

TEST_F(ElementPrivacyLive, APickedFieldIsBlurredInEveryFrameWhileItMovesUnderAnotherWindow) {
    PrivacyTargetApp form({"--x", "200", "--y", "200"});
    ASSERT_GT(form.pid, 0) << "the test application did not start";
    PrivacyTargetApp cover({"--cover", "--x", "440", "--y", "280", "--width", "300", "--height", "200"});
    ASSERT_GT(cover.pid, 0);

    auto tracker = std::make_shared<ElementPrivacyTracker>();
    ASSERT_TRUE(tracker->isAccessibilityAvailable());
    // The secret field lies at (240, 312) 300x48 on the desktop; its right part is under the cover.
    const auto picked = tracker->candidate({300, 336}, true);
    ASSERT_TRUE(picked) << "no element under the secret field";
    EXPECT_EQ(picked->pid, form.pid);
    EXPECT_EQ(picked->selectedRect, (Rect{240, 312, 300, 48}));
    ASSERT_EQ(tracker->toggle(*picked), ElementPrivacyTracker::ToggleResult::added);

    const CaptureDesktopRect desktop{0, 0, 1920, 1080};
    std::optional<std::vector<PrivacyRegion>> answer;
    for (int i = 0; i < 200 && !answer; ++i) {
        answer = tracker->regions(desktop, std::nullopt);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_NEAR(answer->front().x * 1920, 240, 1);
    EXPECT_LT((answer->front().x + answer->front().width) * 1920, 441) << "the covered part is cut away";

    auto factory = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{},
                                                                std::string(FileLog::applicationId));
    const LiveCaptureSource source = factory->resolve();
    RecordingConfiguration configuration;
    const Dimensions size =
        configuration.dimensions(source.widthInPoints, source.heightInPoints, source.backingScaleFactor);
    testing::ChunkReports reports;
    ScreenTrackRecorderLive screen(factory, configuration, size);
    screen.setChunkReporter(reports.reporter());
    screen.setHealthReporter(reports.healthReporter());
    screen.setElementPrivacyProvider(tracker);
    screen.start(dir / "screen.mp4");
    for (int step = 0; step < 24; ++step) {  // 3 s, the field sliding right under the cover and back
        const int x = 200 + (step < 12 ? step : 24 - step) * 12;
        form.moveTo(x, 200);
        std::this_thread::sleep_for(125ms);
    }
    screen.stop({});

    int frames = 0;
    int withBlue = 0;
    forEachPicture(dir / "screen.mp4", [&](const Picture& p) {
        ++frames;
        EXPECT_EQ(countPure(p, 0), 0) << "red letters of the secret field readable at " << p.time << " s";
        if (countPure(p, 2) > 50) ++withBlue;
    });
    EXPECT_GT(frames, 30);
    EXPECT_EQ(withBlue, frames) << "the name field, not picked, stays sharp";
}

}  // namespace
}  // namespace brivel

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
