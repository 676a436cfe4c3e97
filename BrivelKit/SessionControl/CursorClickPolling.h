#pragma once
// The left button as last seen by the cursor timer, which tells clicks by
// comparing each new reading with it. The lock makes the read-compare-write
// one step; nothing is called under it.

#include <mutex>
#include <optional>

namespace brivel {

class CursorClickPolling {
public:
    explicit CursorClickPolling(bool leftButtonDown) : down(leftButtonDown) {}

    // Stores the new reading; answers it when it differs from the last one.
    std::optional<bool> update(bool leftButtonDown) {
        std::lock_guard guard(lock);
        if (leftButtonDown == down) return std::nullopt;
        down = leftButtonDown;
        return down;
    }

    bool leftButtonDown() const {
        std::lock_guard guard(lock);
        return down;
    }

private:
    mutable std::mutex lock;  // guards down
    bool down;
};

}  // namespace brivel
