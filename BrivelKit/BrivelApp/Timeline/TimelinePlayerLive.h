/*
 * The live TimelinePlayer adapter holds the controller by reference, plus the two connections it
 * opens in its constructor and closes in its destructor.
 */
#pragma once
// The timeline's playback through the editor's PlayerController, which must outlive it.
// GUI thread only.

#include "TimelinePlayer.h"

#include <QMetaObject>

namespace brivel {

class PlayerController;

class TimelinePlayerLive final : public TimelinePlayer {
public:
    explicit TimelinePlayerLive(PlayerController& player);
    ~TimelinePlayerLive() override;

    bool isPlaying() const override;
    void play() override;
    void pause() override;
    void seek(double edited, bool precise) override;
    float playbackRate() const override;
    void setPlaybackRate(float rate) override;
    double screenLeadIn() const override;
    double micLeadIn() const override;
    void setOnChange(std::function<void()> listener) override;

private:
    PlayerController& player;
    // At most one change listener; setOnChange replaces the previous one.
    std::function<void()> listener;
    // Kept so the destructor can disconnect them.
    QMetaObject::Connection playing;
    QMetaObject::Connection rate;
};

}  // namespace brivel
