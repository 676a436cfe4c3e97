/*
 * Resolves a possibly absent mix into the gains and mutes to apply, and maps the mix to and from a
 * JSON object with four required keys. Values read from JSON are not clamped here; only effective
 * limits the gains.
 */
#include "AudioMixState.h"

#include <cmath>

namespace brivel {

namespace {
double effectiveGain(double gain) {
    // A NaN or infinite gain counts as the neutral 1, not as silence, so an unreadable stored gain
    // still plays at full level.
    if (!std::isfinite(gain)) return 1;
    if (gain <= 0) return 0;
    // Gains above 2 are capped, e.g. 3.5 -> 2, while 0.4 passes through as it is.
    if (gain > 2) return 2;
    return gain;
}
}  // namespace

AudioMixState AudioMixState::effective(const std::optional<AudioMixState>& mix) {
    if (!mix) return AudioMixState{1, 1, false, false};
    return AudioMixState{effectiveGain(mix->systemGain), effectiveGain(mix->microphoneGain), mix->systemMuted,
                         mix->microphoneMuted};
}

AudioMixState AudioMixState::fromJson(const Json& j) {
    json::expectObject(j, "AudioMixState");
    return AudioMixState{json::required<double>(j, "systemGain"), json::required<double>(j, "microphoneGain"),
                         json::required<bool>(j, "systemMuted"), json::required<bool>(j, "microphoneMuted")};
}

Json AudioMixState::toJson() const {
    Json j = Json::object();
    json::put(j, "systemGain", systemGain);
    json::put(j, "microphoneGain", microphoneGain);
    json::put(j, "systemMuted", systemMuted);
    json::put(j, "microphoneMuted", microphoneMuted);
    return j;
}

}  // namespace brivel
