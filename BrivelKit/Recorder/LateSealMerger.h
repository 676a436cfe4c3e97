#pragma once
// Brings chunks that finish after a take's project.json was written into it.
//
// A chunk file can take longer to finish than its track's stop stage allows:
// the stop goes on without it and writes project.json from the chunks sealed
// so far, and the file's sealed report arrives later from the recorder's
// finishing thread. The journal coordinator hands such reports here; each is
// merged into the manifest's chunked track of its role (probed like the
// chunks stop lists), so no whole chunk on disk is left out of the project.
//
// Threads. stop() holds the merger (hold()) from before it reads the sealed
// chunks until project.json is on disk; a report that arrives meanwhile waits
// and is merged into the written file. merge() may come from any thread; it
// is idempotent (a chunk already listed is left as it is).

#include "Project/ProjectStore.h"
#include "Project/RecordingJournal.h"

#include "EditModel/MediaChunkDescriptor.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

namespace brivel {

class LateSealMerger {
public:
    // `offsets`: where each track's own timeline starts on the session timeline, in seconds.
    LateSealMerger(ProjectStore store, std::filesystem::path projectURL, std::map<RecordingTrack, double> offsets);

    // The chunk as project.json lists it, or no value when it has no usable span
    // or its file is missing or unplayable. Its media duration is the one its
    // seal measured, where the journal has it.
    static std::optional<MediaChunkDescriptor> descriptor(const ProjectStore& store,
                                                          const std::filesystem::path& projectURL,
                                                          const TrackChunk& chunk, double offset);

    std::unique_lock<std::mutex> hold() { return std::unique_lock(lock); }

    // Adds one sealed chunk to project.json. Never throws: a failure is logged.
    void merge(const TrackChunk& chunk);

private:
    const ProjectStore store;
    const std::filesystem::path projectURL;
    const std::map<RecordingTrack, double> offsets;
    std::mutex lock;  // held across a merge, and by stop while it writes the manifest
};

}  // namespace brivel
