#pragma once
// Gains and mutes of the recorded system audio and the microphone.

#include "Foundation/Json.h"

#include <optional>

namespace brivel {

struct AudioMixState {
    double systemGain = 1;
    double microphoneGain = 1;
    bool systemMuted = false;
    bool microphoneMuted = false;

    // The mix to apply for a document whose mix may be absent: gains 1 and
    // unmuted when absent; otherwise each gain non-finite -> 1, <= 0 -> 0, > 2 -> 2.
    static AudioMixState effective(const std::optional<AudioMixState>& mix);

    bool operator==(const AudioMixState&) const = default;

    static AudioMixState fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
