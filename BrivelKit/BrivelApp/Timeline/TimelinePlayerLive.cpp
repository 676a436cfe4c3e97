/*
 * Forwards each TimelinePlayer call straight to PlayerController. Its playing and rate change
 * signals are relayed to the one listener set through setOnChange.
 */
#include "TimelinePlayerLive.h"

#include "BrivelApp/Editor/PlayerController.h"

namespace brivel {

TimelinePlayerLive::TimelinePlayerLive(PlayerController& player) : player(player) {
    // The listener is read when the signal fires, so whichever one setOnChange set last is called.
    // If none is set, nothing is called.
    const auto changed = [this] {
        if (listener) listener();
    };
    playing = QObject::connect(&player, &PlayerController::isPlayingChanged, changed);
    rate = QObject::connect(&player, &PlayerController::playbackRateChanged, changed);
}

TimelinePlayerLive::~TimelinePlayerLive() {
    // The connections have no context object, so they would outlive this adapter. Cutting them
    // here keeps a later signal from calling the lambda on a destroyed object.
    QObject::disconnect(playing);
    QObject::disconnect(rate);
}

bool TimelinePlayerLive::isPlaying() const { return player.isPlaying(); }
void TimelinePlayerLive::play() { player.play(); }
void TimelinePlayerLive::pause() { player.pause(); }
void TimelinePlayerLive::seek(double edited, bool precise) { player.seek(edited, precise); }
float TimelinePlayerLive::playbackRate() const { return player.playbackRate(); }
void TimelinePlayerLive::setPlaybackRate(float value) { player.setPlaybackRate(value); }
double TimelinePlayerLive::screenLeadIn() const { return player.screenLeadIn(); }
double TimelinePlayerLive::micLeadIn() const { return player.micLeadIn(); }
void TimelinePlayerLive::setOnChange(std::function<void()> callback) { listener = std::move(callback); }

}  // namespace brivel
