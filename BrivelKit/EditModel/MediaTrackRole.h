#pragma once
// Which track of a take a piece of media belongs to.

#include "Json.h"

#include <array>
#include <optional>
#include <string_view>

namespace brivel {

enum class MediaTrackRole { screen, camera, microphone, systemAudio };

template <>
struct JsonCoding<MediaTrackRole> : JsonEnumCodingBase<MediaTrackRole, JsonCoding<MediaTrackRole>> {
    static constexpr std::pair<MediaTrackRole, std::string_view> table[] = {
        {MediaTrackRole::screen, "screen"},
        {MediaTrackRole::camera, "camera"},
        {MediaTrackRole::microphone, "microphone"},
        {MediaTrackRole::systemAudio, "systemAudio"},
    };
};

// Every role in the order in which recovery, the clip appender and the render plan walk them.
inline constexpr std::array<MediaTrackRole, 4> allMediaTrackRoles = {
    MediaTrackRole::screen, MediaTrackRole::camera, MediaTrackRole::microphone, MediaTrackRole::systemAudio};

inline std::string_view rawValue(MediaTrackRole role) { return JsonCoding<MediaTrackRole>::rawText(role); }

// Exactly the raw texts above, case-sensitive; anything else gives no value.
inline std::optional<MediaTrackRole> mediaTrackRole(std::string_view raw) {
    return JsonCoding<MediaTrackRole>::fromRawText(raw);
}

}  // namespace brivel
