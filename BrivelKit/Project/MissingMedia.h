#pragma once
// The parts of a recording whose media are gone from its package: chunks the
// manifest lists as sealed whose file is missing, not a regular file or empty.
// Such a part plays as a blank picture or silence; the library marks the take
// damaged and says which part it is.

#include "EditModel/ProjectManifest.h"
#include "EditModel/TimeRange.h"

#include <filesystem>
#include <vector>

namespace brivel {

struct MissingMedia {
    // Session seconds of every track's missing chunks, merged where they touch or overlap,
    // in time order; empty for a whole package or one without chunked tracks. Reads only
    // the files' status, never their contents.
    static std::vector<TimeRange> parts(const std::filesystem::path& package, const ProjectManifest& manifest);
};

}  // namespace brivel
