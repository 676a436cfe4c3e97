#pragma once
// Key grabs on the X root window (GrabKey) over a connection of its own, so
// that the presses arrive on that connection whatever toolkit owns the
// windows; the owner watches fileDescriptor() and calls takePresses().

#include "GlobalKeyGrabber.h"

#include <memory>

namespace brivel {

class XcbConnection;

class GlobalKeyGrabberLive final : public GlobalKeyGrabber {
public:
    // Connects to $DISPLAY; without a display every grab fails as unavailable.
    GlobalKeyGrabberLive();
    ~GlobalKeyGrabberLive() override;

    Result<void, KeyGrabError> grab(const KeyChord& chord) override;
    void ungrab(const KeyChord& chord) override;
    void ungrabAll() override;
    int fileDescriptor() const override;
    std::vector<KeyChord> takePresses() override;

private:
    struct Grab {
        KeyChord chord;
        std::vector<std::uint8_t> keycodes;
    };
    std::vector<std::uint8_t> keycodesOf(std::uint32_t keysym);
    std::uint16_t numLockMask();
    void release(const Grab& grab);

    std::unique_ptr<XcbConnection> connection;
    std::vector<Grab> grabs;
};

}  // namespace brivel
