// Key grabs on the test environment's X server, pressed with xdotool.

#include "Platform/GlobalKeyGrabberLive.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace brivel {
namespace {

constexpr KeyChord controlAltS{0x73, KeyChord::control | KeyChord::alt};
constexpr KeyChord controlAltD{0x64, KeyChord::control | KeyChord::alt};

// The presses that arrive within `milliseconds`, read the way the application does: on a readable descriptor.
std::vector<KeyChord> pressesWithin(GlobalKeyGrabber& grabber, int milliseconds) {
    // Presses already queued before the wait come first, so nothing read earlier is lost.
    std::vector<KeyChord> presses = grabber.takePresses();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in 20 ms slices until the deadline and drains after each wake or timeout; the
        // whole window is waited out even after presses arrive, so any unwanted extra press would
        // show.
        pollfd descriptor{grabber.fileDescriptor(), POLLIN, 0};
        ::poll(&descriptor, 1, 20);
        for (const KeyChord& chord : grabber.takePresses()) presses.push_back(chord);
    }
    return presses;
}

// A nonzero exit from xdotool records a fatal failure and returns from this helper.
void press(const std::string& keys) { ASSERT_EQ(std::system(("xdotool key " + keys).c_str()), 0); }

class GlobalKeyGrabberLive : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipped rather than failed when no DISPLAY is set.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the X server of scripts/test-env";
    }
};

TEST_F(GlobalKeyGrabberLive, DeliversTheGrabbedChordsOnly) {
    brivel::GlobalKeyGrabberLive grabber;
    ASSERT_TRUE(grabber.grab(controlAltS).ok());
    ASSERT_TRUE(grabber.grab(controlAltD).ok());
    press("ctrl+alt+s");
    // Shift makes a different modifier set, so this press, like the plain s, must not be
    // delivered.
    press("ctrl+alt+shift+s");  // another chord: not ours
    press("ctrl+alt+d");
    press("s");
    // Exactly the two grabbed chords, in the order pressed.
    EXPECT_EQ(pressesWithin(grabber, 400), (std::vector<KeyChord>{controlAltS, controlAltD}));

    grabber.ungrab(controlAltS);
    press("ctrl+alt+s");
    EXPECT_TRUE(pressesWithin(grabber, 300).empty());
}

TEST_F(GlobalKeyGrabberLive, WorksWithNumLockOn) {
    brivel::GlobalKeyGrabberLive grabber;
    ASSERT_TRUE(grabber.grab(controlAltS).ok());
    // With Num Lock on, its modifier bit is set during the chord; the test expects the chord to be
    // delivered anyway.
    press("Num_Lock");
    press("ctrl+alt+s");
    press("Num_Lock");
    EXPECT_EQ(pressesWithin(grabber, 400), (std::vector<KeyChord>{controlAltS}));
}

TEST_F(GlobalKeyGrabberLive, AChordHeldByAnotherClientIsReportedAndFreedWithItsOwner) {
    auto owner = std::make_unique<brivel::GlobalKeyGrabberLive>();
    ASSERT_TRUE(owner->grab(controlAltS).ok());
    brivel::GlobalKeyGrabberLive latecomer;
    const auto refused = latecomer.grab(controlAltS);
    ASSERT_FALSE(refused.ok());
    // The second client's grab of a chord already held fails with kind taken.
    EXPECT_EQ(refused.error().kind, KeyGrabError::Kind::taken);
    EXPECT_TRUE(latecomer.grab(controlAltD).ok()) << "a refused chord leaves the others alone";

    owner.reset();  // the destructor gives every grab back
    ASSERT_TRUE(latecomer.grab(controlAltS).ok());
    press("ctrl+alt+s");
    EXPECT_EQ(pressesWithin(latecomer, 400), (std::vector<KeyChord>{controlAltS}));
}

}  // namespace
}  // namespace brivel
