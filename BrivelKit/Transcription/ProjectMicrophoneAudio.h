#pragma once
// The audio of a project's microphone track, ready for the speech engine, with
// the lead-in that moves its transcript onto session time.
//
// A single microphone file is handed over as it is, with the manifest's lead-in.
// A chunked track is assembled from its sealed chunks into one 16 kHz mono file
// laid out on session time (gaps silent), starting at session time 0 or at the
// first chunk when that begins earlier; its lead-in is only that start, since
// chunk times are session times already. Each chunk counts for the sound it
// really decodes to, whatever its descriptor claims; a chunk that cannot be
// decoded is left out as silence, and said so in `skipped` and in the log. No
// chunk's sound is held: each is measured, then streamed into the file. A track
// whose chunks leave far more silence between them than the sound they hold (a
// minute beyond it) is refused rather than written out as hours of nothing.

#include "EditModel/ProjectManifest.h"

#include <filesystem>
#include <string>
#include <vector>

namespace brivel {

struct MicrophoneAudio {
    std::filesystem::path file;
    double leadIn = 0;       // session time = file time - leadIn
    bool assembled = false;  // `file` was written by prepare(); the caller removes it
    std::vector<std::string> skipped;  // why each unreadable chunk was left out
};

struct ProjectMicrophoneAudio {
    // Throws SpeechRecognitionFailure when the project has no readable microphone audio
    // (no chunk of a chunked track decodes to any sound).
    // An assembled file is written into `scratchFolder`.
    static MicrophoneAudio prepare(const std::filesystem::path& package, const ProjectManifest& manifest,
                                   const std::filesystem::path& scratchFolder);
};

}  // namespace brivel
