/*
 * Lists the recording's drawing tools, fixes their toolbar order, and gives each one a JSON name.
 */
#pragma once
// The drawing tools of a screen recording, in the order the toolbar lists them.

#include "Foundation/RawValue.h"
#include "Foundation/Json.h"

#include <array>

namespace brivel {

// The underlying values 0 to 5 serve as indices: RecordingToolInfo::of indexes its table by them,
// and the controller exposes them as tool indexes.
enum class RecordingTool { pen, marker, arrow, rectangle, laser, blurArea };

// Must stay in enum order, so that allRecordingTools[i] has value i; the controller's toolAt and
// activeToolIndex rely on this match.
inline constexpr std::array<RecordingTool, 6> allRecordingTools = {RecordingTool::pen,       RecordingTool::marker,
                                                                  RecordingTool::arrow,     RecordingTool::rectangle,
                                                                  RecordingTool::laser,     RecordingTool::blurArea};

template <>
struct JsonCoding<RecordingTool> : JsonEnumCodingBase<RecordingTool, JsonCoding<RecordingTool>> {
    // Pairs each tool with the text JsonEnumCodingBase uses for it, so changing a string changes
    // what is written and read.
    static constexpr std::pair<RecordingTool, std::string_view> table[] = {
        {RecordingTool::pen, "pen"},       {RecordingTool::marker, "marker"}, {RecordingTool::arrow, "arrow"},
        {RecordingTool::rectangle, "rectangle"}, {RecordingTool::laser, "laser"}, {RecordingTool::blurArea, "blurArea"},
    };
};

}  // namespace brivel
