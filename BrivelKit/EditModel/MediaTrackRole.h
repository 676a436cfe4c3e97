#pragma once
// Which track of a take a piece of media belongs to.

#include "Foundation/RawValue.h"

#include <array>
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

}  // namespace brivel
