#pragma once
// System-wide key chords: a grabbed chord reaches this process whichever
// window has the keyboard focus, and no other client sees it.

#include "Foundation/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brivel {

// A key by its X keysym ('d' is 0x64) with X modifier bits: Shift 1, Control 4,
// Alt (Mod1) 8, Super (Mod4) 64. Caps Lock and Num Lock never count.
struct KeyChord {
    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;
    bool operator==(const KeyChord&) const = default;

    static constexpr std::uint16_t shift = 1;
    static constexpr std::uint16_t control = 4;
    static constexpr std::uint16_t alt = 8;
    static constexpr std::uint16_t super = 64;
};

struct KeyGrabError {
    enum class Kind { unavailable = 1, noSuchKey, taken };  // taken: another client holds the chord
    Kind kind = Kind::unavailable;
    std::string message;  // for the log
};

// One thread only (the main thread of the application). Grabs live until
// ungrab(), ungrabAll() or the grabber's destruction, which releases them all.
class GlobalKeyGrabber {
public:
    virtual ~GlobalKeyGrabber() = default;

    // Grabs the chord with and without Caps Lock and Num Lock. When the server
    // refuses any of them, the ones already taken are released again.
    virtual Result<void, KeyGrabError> grab(const KeyChord& chord) = 0;
    virtual void ungrab(const KeyChord& chord) = 0;
    virtual void ungrabAll() = 0;

    // A descriptor that becomes readable when presses may be waiting; -1 when none.
    virtual int fileDescriptor() const = 0;
    // The presses of grabbed chords that arrived since the last call, oldest first.
    virtual std::vector<KeyChord> takePresses() = 0;
};

}  // namespace brivel
