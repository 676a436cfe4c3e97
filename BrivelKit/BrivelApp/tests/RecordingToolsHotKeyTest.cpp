/*
 * Checks the hot key registry over a fake key grabber. Ids keep rising. A chord the grabber
 * refuses is reported, still uses up its id, and never fires. unregisterAll and the destructor
 * release every grab. A second test checks that the controller reports refused chords from
 * beginSession. The tools chord there brings back the last tool and then turns it off, which
 * finishes a mark in progress. After endSession the chord no longer does anything.
 */
#include "BrivelApp/PrivacyDrawing/RecordingToolsController.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsHotKey.h"
#include "RecordingControlFakes.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

using testing::FakeKeyGrabber;

// This chord is placed in the fake grabber's refused set below, so registering it fails.
constexpr KeyChord escape{0xff1b, 0};

TEST(RecordingToolsHotKey, IdsAreNeverReusedAndARefusedChordIsReportedAndInert) {
    auto keys = std::make_shared<FakeKeyGrabber::State>();
    keys->refused = {escape};
    int stops = 0;
    {
        RecordingToolsHotKey registry(std::make_unique<FakeKeyGrabber>(keys));
        const auto stop = registry.registerKey({RecordingToolsController::stopChord, [&] { ++stops; }});
        // The handler fails the test if dispatch ever runs it.
        const auto refused = registry.registerKey({escape, [] { FAIL() << "a refused chord never fires"; }});
        EXPECT_TRUE(stop.ok());
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error->kind, KeyGrabError::Kind::taken);
        EXPECT_EQ(refused.id, stop.id + 1) << "the refused chord used up its id";
        registry.unregister(refused.id);  // holds nothing: changes nothing
        // An id that was never handed out is ignored.
        registry.unregister(99);
        keys->presses = {RecordingToolsController::stopChord, escape};
        // Both chords are pressed, but only the stop handler runs.
        registry.dispatchPresses();
        EXPECT_EQ(stops, 1);

        registry.unregisterAll();
        EXPECT_TRUE(keys->grabbed.empty());
        const auto again = registry.registerKey({RecordingToolsController::stopChord, [&] { ++stops; }});
        // Ids keep growing after unregisterAll, so a new grab does not get an old id.
        EXPECT_GT(again.id, refused.id);
        EXPECT_EQ(keys->grabbed.size(), 1u);
    }
    EXPECT_TRUE(keys->grabbed.empty()) << "the destructor gives every grab back";
}

TEST(RecordingToolsController, ControlAltDTogglesTheLastToolAndRefusedKeysAreReported) {
    auto keys = std::make_shared<FakeKeyGrabber::State>();
    keys->refused = {RecordingToolsController::stopChord};
    RecordingToolsController tools(std::make_unique<RecordingToolsHotKey>(std::make_unique<FakeKeyGrabber>(keys)));
    // beginSession returns one error for each chord the grabber refused; here only stopChord is
    // refused.
    const std::vector<KeyGrabError> refused = tools.beginSession();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].kind, KeyGrabError::Kind::taken);

    tools.activate(RecordingTool::marker);
    tools.deactivate();
    const auto press = [&] {
        keys->presses = {RecordingToolsController::toolsChord};
        tools.hotKeyRegistry().dispatchPresses();
    };
    press();
    EXPECT_EQ(tools.activeTool(), RecordingTool::marker);
    // A marker stroke is begun directly in the store, so the next press finds a mark still in
    // progress.
    tools.store()->begin(RecordingTool::marker, RecordingToolColor::palette()[0], {0, 0});
    press();
    EXPECT_EQ(tools.activeTool(), std::nullopt);
    EXPECT_EQ(tools.itemCount(), 1) << "turning the tools off finishes the mark in progress";

    tools.endSession();
    EXPECT_TRUE(keys->grabbed.empty());
    EXPECT_TRUE(tools.store()->isEmpty());
    press();
    EXPECT_EQ(tools.activeTool(), std::nullopt);
}

}  // namespace
}  // namespace brivel
