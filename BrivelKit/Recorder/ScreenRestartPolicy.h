#pragma once

namespace brivel {

// How often a screen stream that died mid-take is restarted.
struct ScreenRestartPolicy {
    static constexpr int maxAttempts = 3;
    enum class Decision { attempt, giveUp };
    static Decision decide(int attemptsMade) { return attemptsMade > maxAttempts - 1 ? Decision::giveUp : Decision::attempt; }
};

}  // namespace brivel
