#pragma once
// Which timeline track an editor selection applies to.

#include "Foundation/RawValue.h"

#include <array>
#include <string_view>

namespace brivel {

enum class EditorTrackSelection {
    all,         // deleting cuts the segments
    screen,      // deleting cuts the segments, as for all
    microphone,  // deleting a range silences the microphone over it instead
};

inline constexpr std::array<EditorTrackSelection, 3> allEditorTrackSelections = {
    EditorTrackSelection::all, EditorTrackSelection::screen, EditorTrackSelection::microphone};

template <>
struct JsonCoding<EditorTrackSelection> : JsonEnumCodingBase<EditorTrackSelection, JsonCoding<EditorTrackSelection>> {
    static constexpr std::pair<EditorTrackSelection, std::string_view> table[] = {
        {EditorTrackSelection::all, "all"},
        {EditorTrackSelection::screen, "screen"},
        {EditorTrackSelection::microphone, "microphone"},
    };
};

}  // namespace brivel
