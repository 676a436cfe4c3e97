#pragma once
// What the timeline and the transport bar use of playback: play, pause, seek on the
// edited timeline, the playback rate, and the lead-ins that turn a source time into a
// time in the screen or microphone file. The live one drives the editor's
// PlayerController; tests use a recording fake.
//
// GUI thread only.

#include <functional>

namespace brivel {

class TimelinePlayer {
public:
    virtual ~TimelinePlayer() = default;
    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Fast (`precise` false) seeks may land near the time; the playhead still follows.
    virtual void seek(double edited, bool precise) = 0;
    virtual float playbackRate() const = 0;
    virtual void setPlaybackRate(float rate) = 0;
    virtual double screenLeadIn() const = 0;
    virtual double micLeadIn() const = 0;
    // Called after isPlaying or the playback rate changed.
    virtual void setOnChange(std::function<void()> listener) = 0;
};

}  // namespace brivel
