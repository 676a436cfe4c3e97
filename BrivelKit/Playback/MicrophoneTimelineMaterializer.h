#pragma once
// The microphone as one ordinary audio file, for waveforms, silence detection and
// transcription: a chunked microphone laid on session time and the microphone's
// media edits (voice-overs, silenced ranges) applied, encoded as AAC into
// "derived/microphone-timeline-<16 hex>.m4a" in the package. The name is the first
// 8 bytes of the SHA-256 of the microphone edits (compact JSON, keys sorted); a
// file not older than project.json is reused, so an unchanged project costs a hash
// and two file stats. Without chunks and without microphone edits, the plain
// microphone file is the answer; without any microphone, none.
//
// The file's time is source time (plus the microphone's lead-in), as waveforms and
// transcripts map it through the segments. A voice-over recorded at edited speed is
// laid over its range as the edit plays it: each kept piece slowed or sped, pitch
// kept, to the source time its segment spans (a 4 s take over a 2x segment fills its
// 8 s), nothing over cut parts. Its name then also covers those pieces, so a change
// of the segments under such a take makes a new file; other names are as before.
//
// Written under "microphone-<UUID>.m4a" and renamed into place. When that fails
// and no fresh file (one a concurrent call made) stands in its place, the failure
// is thrown: a stale file is never returned as current.
//
// Blocks for the encode; call it off the GUI thread. Throws RenderError,
// RenderCancelled (when `isCancelled` says so during the encode; nothing is left
// behind) or std::filesystem::filesystem_error.

#include "Foundation/IdGenerator.h"
#include "EditModel/EditSegment.h"
#include "EditModel/ProjectManifest.h"
#include "EditModel/TrackMediaEdit.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct MicrophoneTimelineMaterializer {
    static std::optional<std::filesystem::path> url(const std::filesystem::path& projectURL,
                                                    const ProjectManifest& manifest,
                                                    const std::vector<TrackMediaEdit>& trackEdits,
                                                    const std::vector<EditSegment>& segments, IdGenerator& ids,
                                                    const std::function<bool()>& isCancelled = {});

    // "microphone-timeline-<16 lower-case hex>.m4a" for the microphone edits among `trackEdits`
    // (and, for voice-overs at edited speed, where `segments` play them).
    static std::string fileName(const std::vector<TrackMediaEdit>& trackEdits,
                                const std::vector<EditSegment>& segments);
};

}  // namespace brivel
