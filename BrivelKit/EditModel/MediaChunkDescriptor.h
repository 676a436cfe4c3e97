#pragma once
// One chunk file of a chunked track, as the manifest lists it.
//
// Nothing is checked or clamped on read: an inverted or odd span loads as it
// is and is dropped later by whoever resolves the track's playable pieces.
// `relativePath` comes from a document: open it only through
// PackagePath::resolve.

#include "Foundation/RawValue.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brivel {

// The life state of a chunk file; only sealed chunks are played.
enum class MediaChunkState { open, sealed, discarded };

template <>
struct JsonCoding<MediaChunkState> : JsonEnumCodingBase<MediaChunkState, JsonCoding<MediaChunkState>> {
    static constexpr std::pair<MediaChunkState, std::string_view> table[] = {
        {MediaChunkState::open, "open"},
        {MediaChunkState::sealed, "sealed"},
        {MediaChunkState::discarded, "discarded"},
    };
};

struct MediaChunkDescriptor {
    std::string relativePath;  // relative to the package; an appended take's chunks begin with "takes/"
    std::int64_t sequence = 0;  // 0-based within the track, in recording order
    double sessionStart = 0;   // session seconds at which the file's media begin
    double sessionEnd = 0;     // session seconds at which the chunk ends
    double mediaDuration = 0;  // seconds of media in the file
    MediaChunkState state = MediaChunkState::open;

    // The playable span runs from sessionStart to the effective end, min(sessionStart + mediaDuration, sessionEnd):
    // media past sessionEnd never play, and a short file leaves the rest of its span without media;
    // chunk time = session time - sessionStart.
    double effectiveEnd() const;

    bool operator==(const MediaChunkDescriptor&) const = default;

    static MediaChunkDescriptor fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
