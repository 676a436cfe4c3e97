#pragma once
// One chunked track of a take: its role and its chunk files.
//
// A manifest keeps at most one descriptor per role, and only the first one of
// a role is ever read. The stored chunk order is not to be relied on: readers
// that need an order sort by sessionStart, then sequence. Gaps and overlaps
// between chunks are allowed here and resolved by the reader.

#include "MediaChunkDescriptor.h"
#include "MediaTrackRole.h"

#include <vector>

namespace brivel {

struct MediaTrackDescriptor {
    MediaTrackRole role = MediaTrackRole::screen;
    std::vector<MediaChunkDescriptor> chunks;

    bool operator==(const MediaTrackDescriptor&) const = default;

    static MediaTrackDescriptor fromJson(const Json& j);
    Json toJson() const;  // an empty chunk list is written as []
};

}  // namespace brivel
