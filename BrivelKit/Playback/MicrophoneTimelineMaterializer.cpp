/*
 * Finds the microphone audio file for a project. With no chunk timeline and no microphone edits it
 * returns the plain microphone media file. Otherwise it returns a derived file whose name hashes
 * the microphone edits; that file is reused while it is no older than the manifest, and rendered
 * again when it is. A render writes to a temporary name and then renames it into place, and a
 * guard object removes the temporary file on every way out.
 */
#include "MicrophoneTimelineMaterializer.h"

#include "Foundation/Json.h"
#include "EditModel/LeadInRecovery.h"
#include "EditModel/Timeline.h"
#include "Project/ProjectStore.h"
#include "RenderEngine/AudioMixBuilderLive.h"
#include "RenderEngine/AudioMixPlanner.h"
#include "RenderEngine/MediaAssetBuilderLive.h"
#include "RenderEngine/TrackMediaEditAsset.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Any stat error gives none, so a missing file never counts as fresh.
std::optional<std::filesystem::file_time_type> modified(const std::filesystem::path& file) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) return std::nullopt;
    return time;
}

bool isFresh(const std::filesystem::path& output, const std::filesystem::path& projectURL) {
    const auto outputTime = modified(output);
    const auto projectTime = modified(projectURL / ProjectStore::manifestFileName);
    // Equal times count as fresh. If the manifest cannot be read, nothing is fresh and the file is
    // rendered each time.
    return outputTime && projectTime && *outputTime >= *projectTime;
}

}  // namespace

std::string MicrophoneTimelineMaterializer::fileName(const std::vector<TrackMediaEdit>& trackEdits,
                                                     const std::vector<EditSegment>& segments) {
    Json list = Json::array();
    Json placed = Json::array();
    for (const TrackMediaEdit& edit : trackEdits) {
        if (edit.role != MediaTrackRole::microphone) continue;
        list.push_back(edit.toJson());
        // Only voice-overs at edited speed depend on the segments, so only they add pieces to the
        // name.
        if (!edit.atEditedSpeed) continue;
        Json pieces = Json::array();
        for (const Timeline::EditedPiece& piece : Timeline::editedPieces(edit.range, segments))
            pieces.push_back(Json::array({piece.sourceStart, piece.sourceEnd, piece.editedLength}));
        placed.push_back(std::move(pieces));
    }
    // Edits without a voice-over at edited speed keep the name they always had.
    std::string text = JsonWriter::encode(list);
    // `placed` is appended only when it has something in it, so edits without such takes hash
    // exactly their edit list as before.
    if (!placed.empty()) text += JsonWriter::encode(placed);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).left(8).toHex();
    return "microphone-timeline-" + digest.toStdString() + ".m4a";
}

std::optional<std::filesystem::path> MicrophoneTimelineMaterializer::url(const std::filesystem::path& projectURL,
                                                                         const ProjectManifest& manifest,
                                                                         const std::vector<TrackMediaEdit>& trackEdits,
                                                                         const std::vector<EditSegment>& segments,
                                                                         IdGenerator& ids,
                                                                         const std::function<bool()>& isCancelled) {
    const bool editsMicrophone = std::any_of(trackEdits.begin(), trackEdits.end(), [](const TrackMediaEdit& e) {
        return e.role == MediaTrackRole::microphone;
    });
    if (!manifest.hasChunkTimeline(MediaTrackRole::microphone) && !editsMicrophone) {
        if (!manifest.micFile) return std::nullopt;
        return ProjectStore{}.mediaURL(projectURL, *manifest.micFile);
    }

    const std::filesystem::path derived = projectURL / "derived";
    const std::filesystem::path output = derived / fileName(trackEdits, segments);
    if (isFresh(output, projectURL)) return output;

    const double leadIn = MicLeadIn::of(manifest);
    const std::optional<MediaComposition> edited = TrackMediaEditAsset::applying(
        trackEdits, MediaTrackRole::microphone,
        MediaAssetBuilderLive::build(projectURL, manifest, MediaTrackRole::microphone, manifest.micFile), projectURL,
        manifest.durationSeconds, leadIn, ids);
    // When the edits cannot be applied, there is no file and nothing is written.
    if (!edited) return std::nullopt;

    std::filesystem::create_directories(derived);
    const std::filesystem::path temporary = derived / ("microphone-" + ids.makeUuid() + ".m4a");
    // The destructor also runs when the write throws, for instance on cancellation, so no partial
    // file stays. After a successful rename the temporary path is already gone, and the error from
    // removing it is ignored.
    struct Cleanup {
        std::filesystem::path file;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } cleanup{temporary};

    // The file's time 0 is the microphone's own time 0; it lasts to the recording's end.
    double seconds = manifest.durationSeconds + std::max(leadIn, 0.0);
    const double trackEnd = edited->audio.end();
    if (std::isfinite(trackEnd)) seconds = std::max(seconds, trackEnd);
    seconds = std::max(seconds, 0.01);
    const CompositionTrack narration = AudioMixPlanner::narration(trackEdits, segments, projectURL);
    AudioMixBuilderLive::write(AudioMixPlanner::sourceTimeMicrophone(seconds, leadIn, narration, segments),
                               {nullptr, &edited->audio, &narration}, AudioMixState{}, seconds, temporary,
                               isCancelled);

    std::error_code renameError;
    std::filesystem::rename(temporary, output, renameError);
    if (renameError) {
        // Only a file another call has just made counts; an older one would be stale.
        if (isFresh(output, projectURL)) return output;
        throw std::filesystem::filesystem_error("cannot put the microphone file in place", temporary, output,
                                                renameError);
    }
    return output;
}

}  // namespace brivel
