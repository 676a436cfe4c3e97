// An edit with nothing to show, or numbers that no real take holds, fails with
// a clear error before the exporter plans, reads or writes anything.

#include "RenderEngine/ExportLimits.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/RenderError.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace brivel {
namespace {

// Points TMPDIR at an empty folder of the test's own, so that any working folder the exporter made
// would land there; each case then checks that it stayed empty, and the old value is put back at
// the end.
TEST(ExportRefusal, EmptyOrAbsurdEditsFailWithoutWritingAnything) {
    test::TemporaryFolder folder;
    const std::filesystem::path temporary = folder / "tmp";
    std::filesystem::create_directories(temporary);
    // The getenv result is copied into a string before setenv runs, because setenv may invalidate
    // the pointer getenv returned.
    const char* previous = std::getenv("TMPDIR");
    const std::string previousTemp = previous ? previous : "";
    setenv("TMPDIR", temporary.c_str(), 1);

    ProjectManifest manifest;
    manifest.durationSeconds = 10;
    manifest.width = 320;
    manifest.height = 240;
    manifest.fps = 30;
    manifest.screenFile = "screen.mp4";
    // Each case below changes copies of this edit and manifest, so one case's change never carries
    // into the next.
    const EditState valid = EditState::initial(10, "2026-12-12T00:00:00Z", std::nullopt, std::nullopt, std::nullopt);
    const double inf = std::numeric_limits<double>::infinity();

    struct Case {
        const char* name;
        std::function<void(EditState&, ProjectManifest&)> change;
        const char* message;
    };
    // Each case breaks one limit and must give exactly its message. An end of 9.2e18 s is finite,
    // so it passes the finite check and is refused by the length limit instead. The huge frame's
    // message shows 1048576x240 because only the width (1 << 20) is changed.
    const Case cases[] = {
        {"no segments", [](EditState& s, ProjectManifest&) { s.segments.clear(); }, "the edit has no segments to export"},
        {"end before start", [](EditState& s, ProjectManifest&) { s.segments = {{"s1", 5, 2, 1, false}}; },
         "segment s1 ends before it starts"},
        {"only empty segments", [](EditState& s, ProjectManifest&) { s.segments = {{"s1", 3, 3, 1, false}}; },
         "the edit has nothing to export"},
        {"infinite end", [inf](EditState& s, ProjectManifest&) { s.segments = {{"s1", 0, inf, 1, false}}; },
         "segment s1 has no finite start and end"},
        {"end at 9.2e18 s", [](EditState& s, ProjectManifest&) { s.segments = {{"s1", 0, 9.2e18, 1, false}}; },
         "the edit is longer than 12 hours"},
        {"fps 2147483647", [](EditState&, ProjectManifest& m) { m.fps = 2147483647; },
         "the frame rate 2147483647 is not between 1 and 240"},
        {"fps 0", [](EditState&, ProjectManifest& m) { m.fps = 0; }, "the frame rate 0 is not between 1 and 240"},
        {"huge frame", [](EditState&, ProjectManifest& m) { m.width = 1 << 20; },
         "the frame size 1048576x240 is not between 2 and 16384 pixels a side"},
        {"recording of 1e15 s", [](EditState&, ProjectManifest& m) { m.durationSeconds = 1e15; },
         "the recording's duration is not between 0 and 24 hours"},
        {"host times 1e18 s apart",
         [](EditState&, ProjectManifest& m) {
             // Only the gap between the two start times matters here: the microphone starts at 0,
             // so the tracks lie 1e18 apart.
             m.sessionStartHostTime = 1e18;
             m.micStartHostTime = 0;
         },
         "the recording's track start times lie more than 12 hours apart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditState state = valid;
        ProjectManifest changed = manifest;
        c.change(state, changed);
        const std::filesystem::path output = folder / "out.mp4";
        try {
            // No package exists at this path, so reading any media would fail differently; the
            // expected message proves the refusal comes first.
            Exporter().exportVideo({folder / "take.brivelproj", state, changed, output}, {}, {});
            // ADD_FAILURE rather than FAIL keeps the loop going, so the remaining cases and the
            // file checks still run.
            ADD_FAILURE() << "exported";
        } catch (const RenderError& error) {
            EXPECT_EQ(error.message(), c.message);
            // Every refusal here is classed as a damaged project.
            EXPECT_EQ(error.failure(), FailureKind::projectDamaged);
        }
        EXPECT_FALSE(std::filesystem::exists(output));
        EXPECT_TRUE(std::filesystem::is_empty(temporary));  // no working folder was made
    }

    // Restores TMPDIR, or removes it if it was unset before.
    if (previous)
        setenv("TMPDIR", previousTemp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// Segments reaching past the recorded media are cut where the media end (with
// the slack the sync check allows), and those wholly past them are left out.
TEST(ExportRefusal, SegmentsAreCutToTheRecordedMedia) {
    // With media ending at 2.0 s: "b" overshoots by 0.2 s and is kept whole, "c" overshoots far
    // and is cut to 2.0, "d" starts right at 2.0 and "e" at 5, so both are dropped.
    const std::vector<EditSegment> segments = {{"a", 0, 1, 1, false},     {"b", 1.5, 2.2, 2, false},
                                               {"c", 1.8, 43000, 1, false}, {"d", 2.0, 3, 1, false},
                                               {"e", 5, 6, 1, false}};
    const std::vector<EditSegment> kept = ExportLimits::withinRecording(segments, 2.0);
    const std::vector<EditSegment> expected = {{"a", 0, 1, 1, false}, {"b", 1.5, 2.2, 2, false}, {"c", 1.8, 2.0, 1, false}};
    EXPECT_EQ(kept, expected);
}

// Frames far larger than the recorded pictures, or larger than the machine can
// hold while rendering, are refused before rendering; real sizes are not.
TEST(ExportRefusal, FrameSizesThePicturesOrTheMachineCannotCarry) {
    // 64 << 30 bytes is 64 GiB, enough that the memory check never decides the size cases.
    const std::uint64_t plenty = std::uint64_t{64} << 30;
    const ExportLimits::PictureSize small{320, 240}, hd{1920, 1080}, camera{640, 480};
    // 7680x4320 is 24 times 320x240 per side and is refused; 3840x2160, 12 times per side, is
    // accepted below, so the limit lies between.
    EXPECT_EQ(ExportLimits::frameSizeRefusal(7680, 4320, small, plenty),
              "the frame size 7680x4320 is far larger than the recorded pictures (320x240)");
    EXPECT_EQ(ExportLimits::frameSizeRefusal(16000, 16000, hd, plenty),
              "the frame size 16000x16000 is far larger than the recorded pictures (1920x1080)");
    EXPECT_EQ(ExportLimits::frameSizeRefusal(1920, 1080, hd, plenty), std::nullopt);
    // A canvas turned against the picture's orientation is still accepted.
    EXPECT_EQ(ExportLimits::frameSizeRefusal(1080, 1920, camera, plenty), std::nullopt);  // a portrait canvas
    EXPECT_EQ(ExportLimits::frameSizeRefusal(3840, 2160, small, plenty), std::nullopt);
    // Without a known picture size, only memory can refuse a frame.
    EXPECT_EQ(ExportLimits::frameSizeRefusal(7680, 4320, std::nullopt, plenty), std::nullopt);
    // 1u << 30 bytes is the 1024 MB the message reports as free.
    EXPECT_EQ(ExportLimits::frameSizeRefusal(7680, 4320, ExportLimits::PictureSize{7680, 4320}, 1u << 30),
              "rendering frames of 7680x4320 from pictures of 7680x4320 needs about 7593 MB of memory, and 1024 MB "
              "are free");
    // A small output still reads every pixel of large pictures.
    EXPECT_EQ(ExportLimits::frameSizeRefusal(64, 48, ExportLimits::PictureSize{7680, 4320}, 1u << 30),
              "rendering frames of 64x48 from pictures of 7680x4320 needs about 1266 MB of memory, and 1024 MB "
              "are free");
    // With no picture size known, a tiny output needs little memory and passes.
    EXPECT_EQ(ExportLimits::frameSizeRefusal(64, 48, std::nullopt, 1u << 30), std::nullopt);
    // The test machine must be able to report its free memory.
    EXPECT_TRUE(ExportLimits::availableMemory().has_value());
}

}  // namespace
}  // namespace brivel
