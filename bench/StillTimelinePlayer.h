#pragma once
// A timeline player for the benches that time the editor's models: it never plays and ignores
// what it is asked, so only the models' own work is measured.

#include "BrivelApp/Timeline/TimelinePlayer.h"

#include <functional>

namespace brivel::bench {

class StillTimelinePlayer final : public TimelinePlayer {
public:
    bool isPlaying() const override { return false; }
    void play() override {}
    void pause() override {}
    void seek(double, bool) override {}
    float playbackRate() const override { return 1; }
    void setPlaybackRate(float) override {}
    double screenLeadIn() const override { return 0; }
    double micLeadIn() const override { return 0; }
    void setOnChange(std::function<void()>) override {}
};

}  // namespace brivel::bench
