#pragma once
// Transcribes the microphone of a take that was appended to a project (or
// replaced a range of it) and merges the result into the project's
// transcript on the project's session timeline.
//
// A clip's word at time t of its microphone audio lands at project session
// time t - leadIn + sessionOffset, where leadIn is the one the audio was
// prepared with (the chunk start of an assembled chunked microphone, the
// manifest's lead-in of a single file), so a chunked take is not shifted twice.
//
// Runs on a worker; holds no state between calls. The merge reads the
// project's transcript again just before saving, under the store's transcript
// lock, so an edit the editor saved meanwhile is kept.

#include "Project/ProjectClipAppender.h"
#include "Project/ProjectStore.h"
#include "Transcription/ProjectMicrophoneAudio.h"
#include "Transcription/TranscriptionEngine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brivel {

class AppendedClipTranscription {
public:
    // The take's microphone as one audio file with its lead-in; none when the take has no microphone.
    using MaterializeMicrophone =
        std::function<std::optional<MicrophoneAudio>(const std::filesystem::path& take, const ProjectManifest& manifest)>;

    // `locale` none: "auto". The default materializer prepares the take's microphone in a scratch folder.
    AppendedClipTranscription(ProjectStore store, std::shared_ptr<TranscriptionEngine> engine,
                              std::optional<std::string> locale = std::nullopt, MaterializeMicrophone materialize = {});

    // True when a merged transcript was saved into the project, false when the take has no
    // microphone (nothing is written). Throws the error of the step that failed; nothing is
    // written then.
    bool transcribeAndMerge(const AppendedProjectClip& clip, std::stop_token stop = {}) const;

    // The clip's transcript moved onto the project's session timeline.
    static Transcript offsetToProjectTime(const Transcript& transcript, double leadIn, double sessionOffset);
    // The project's transcript (moved onto session time when it is not yet) followed by the
    // clip's segments, stably ordered by start.
    static Transcript merged(const std::optional<Transcript>& existing, const Transcript& appended,
                             const ProjectManifest& projectManifest, const std::string& createdAt);

private:
    ProjectStore store;
    std::shared_ptr<TranscriptionEngine> engine;
    std::string locale;
    MaterializeMicrophone materializeMicrophone;
};

}  // namespace brivel
