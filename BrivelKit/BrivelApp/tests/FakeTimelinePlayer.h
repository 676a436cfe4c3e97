/*
 * Stands in for the timeline's player: it counts plays and pauses, records each seek with its
 * precision in public fields the tests read, and returns the rate and lead-ins the tests set.
 * Play, pause and a rate change call the listener given to setOnChange; a seek does not, but when
 * an editor was given it moves the editor's playhead to the edited time.
 */
#pragma once
// A player for the timeline tests that records what it is asked and moves the
// editor's playhead on seeks, as the real one does.

#include "BrivelApp/Editor/EditorViewModel.h"
#include "BrivelApp/Timeline/TimelinePlayer.h"

#include <vector>

namespace brivel::test {

class FakeTimelinePlayer final : public TimelinePlayer {
public:
    // Defaulted equality lets a test compare the recorded seeks with an expected list.
    struct Seek {
        double edited = 0;
        bool precise = false;
        bool operator==(const Seek&) const = default;
    };

    // Without an editor, seeks are only recorded.
    explicit FakeTimelinePlayer(EditorViewModel* editor = nullptr) : editor(editor) {}

    bool isPlaying() const override { return playing; }
    void play() override {
        playing = true;
        ++plays;
        changed();
    }
    void pause() override {
        playing = false;
        ++pauses;
        changed();
    }
    void seek(double edited, bool precise) override {
        seeks.push_back({edited, precise});
        if (editor) editor->setPlayheadEdited(edited);
    }
    float playbackRate() const override { return rate; }
    void setPlaybackRate(float value) override {
        rate = value;
        changed();
    }
    double screenLeadIn() const override { return screenLead; }
    double micLeadIn() const override { return micLead; }
    void setOnChange(std::function<void()> callback) override { listener = std::move(callback); }

    EditorViewModel* editor;
    bool playing = false;
    float rate = 1;
    double screenLead = 0;
    double micLead = 0;
    int plays = 0;
    int pauses = 0;
    std::vector<Seek> seeks;

private:
    // Does nothing until setOnChange has given a listener.
    void changed() {
        if (listener) listener();
    }
    std::function<void()> listener;
};

}  // namespace brivel::test
