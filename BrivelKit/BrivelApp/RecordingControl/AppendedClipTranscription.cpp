/*
 * Transcribes a take's microphone and merges the result into its project's transcript.
 * `transcribeAndMerge` loads both manifests and the project's transcript, and gets the take's
 * audio from the injected materializer or else by preparing it in a scratch folder. It then runs
 * the engine in the transcript's language, or the configured locale when there is no transcript,
 * and shifts the segments onto session time. The final merge runs inside the store's update, on
 * the transcript as it stands at that moment. `offsetToProjectTime` and `merged` are static and
 * use only their arguments.
 */
#include "AppendedClipTranscription.h"

#include "Transcription/MicTimebase.h"

#include "Foundation/IsoDate.h"

#include <algorithm>
#include <filesystem>

namespace brivel {

namespace fs = std::filesystem;

namespace {

// A scratch folder removed with everything in it when the transcription ends.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp fills in the XXXXXX in place; if it fails, root stays empty and nothing is
        // removed later.
        std::string pattern = (fs::temp_directory_path() / "brivel-clip-transcript.XXXXXX").string();
        if (::mkdtemp(pattern.data())) root = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // Removal errors are ignored so that the destructor never throws.
        if (!root.empty()) fs::remove_all(root, ignored);
    }
    const fs::path& path() const { return root; }

private:
    fs::path root;
};

bool hasMicrophone(const ProjectManifest& manifest) {
    // A microphone is either recorded as chunks or as a single file.
    return manifest.hasChunkTimeline(MediaTrackRole::microphone) || manifest.micFile.has_value();
}

}  // namespace

AppendedClipTranscription::AppendedClipTranscription(ProjectStore store, std::shared_ptr<TranscriptionEngine> engine,
                                                     std::optional<std::string> locale, MaterializeMicrophone materialize)
    : store(std::move(store)),
      engine(std::move(engine)),
      locale(locale.value_or("auto")),
      materializeMicrophone(std::move(materialize)) {}

Transcript AppendedClipTranscription::offsetToProjectTime(const Transcript& transcript, double leadIn, double sessionOffset) {
    // E.g. leadIn 0.5 and sessionOffset 12: a word at 2.0 lands at 13.5. The marker below keeps
    // `merged` from shifting it a second time.
    Transcript shifted = MicTimebase::shiftedToSessionTime(transcript, leadIn - sessionOffset);
    shifted.timebase = MicTimebase::sessionMarker;
    return shifted;
}

Transcript AppendedClipTranscription::merged(const std::optional<Transcript>& existing, const Transcript& appended,
                                             const ProjectManifest& projectManifest, const std::string& createdAt) {
    Transcript result;
    if (existing) {
        // An existing transcript not yet on session time is shifted by the project's own lead-in.
        result.segments = MicTimebase::alreadyShifted(*existing)
                              ? existing->segments
                              : MicTimebase::shiftedToSessionTime(*existing, MicTimebase::transcriptLeadIn(projectManifest)).segments;
    }
    result.segments.insert(result.segments.end(), appended.segments.begin(), appended.segments.end());
    // The sort is stable, so at equal starts the existing segments stay ahead of the clip's.
    std::stable_sort(result.segments.begin(), result.segments.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.start < b.start; });
    result.locale = existing ? existing->locale : appended.locale;
    result.createdAt = createdAt;
    result.timebase = MicTimebase::sessionMarker;
    return result;
}

bool AppendedClipTranscription::transcribeAndMerge(const AppendedProjectClip& clip, std::stop_token stop) const {
    const ProjectManifest projectManifest = store.loadManifest(clip.projectURL);
    const ProjectManifest takeManifest = store.loadManifest(clip.takeProjectURL);
    std::optional<Transcript> existing;
    // A transcript that cannot be read counts as none, so the configured locale is used.
    try {
        existing = store.loadTranscript(clip.projectURL);
    } catch (const std::exception&) {
        existing.reset();
    }

    // Lives until the return, so the prepared audio file stays in place while the engine reads it.
    ScratchFolder scratch;
    std::optional<MicrophoneAudio> audio;
    // An injected materializer is always asked, whatever the manifest says about a microphone.
    if (materializeMicrophone) {
        audio = materializeMicrophone(clip.takeProjectURL, takeManifest);
    } else if (hasMicrophone(takeManifest)) {
        audio = ProjectMicrophoneAudio::prepare(clip.takeProjectURL, takeManifest, scratch.path());
    }
    if (!audio) return false;

    const std::string language = existing ? existing->locale : locale;
    // Progress is ignored; the stop token is passed through to the engine.
    const Transcript result = engine->transcribe(audio->file, language, [](double) {}, stop);
    const Transcript appended = offsetToProjectTime(result, audio->leadIn, clip.sessionOffset);

    // Read again under the lock: the editor may have saved the transcript while the engine ran.
    return store.updateTranscript(clip.projectURL, [&](std::optional<Transcript> current) -> std::optional<Transcript> {
        // The timestamp is taken at save time.
        return merged(current, appended, projectManifest, IsoDate::format(ClockLive().now()));
    });
}

}  // namespace brivel
