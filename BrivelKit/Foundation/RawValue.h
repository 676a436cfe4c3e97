#pragma once
// Raw texts of the enumerations that documents store by text (those whose
// JsonCoding derives from JsonEnumCodingBase):
//   rawValue(MediaTrackRole::systemAudio) == "systemAudio"
//   fromRawValue<MediaTrackRole>("screen") == MediaTrackRole::screen
// Conversion from text is exact and case-sensitive; any other text gives no value.

#include "Json.h"

#include <optional>
#include <string_view>

namespace brivel {

template <class E>
    requires std::is_enum_v<E>
std::string_view rawValue(E value) {
    return JsonCoding<E>::rawText(value);
}

template <class E>
    requires std::is_enum_v<E>
std::optional<E> fromRawValue(std::string_view text) {
    return JsonCoding<E>::fromRawText(text);
}

}  // namespace brivel
