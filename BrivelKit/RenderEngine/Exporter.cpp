#include "RenderEngine/Exporter.h"

#include "Foundation/FileLog.h"
#include "Foundation/Json.h"
#include "Foundation/PrintableText.h"
#include "EditModel/PackagePath.h"
#include "EditModel/Transcript.h"
#include "Foundation/NumberFormat.h"
#include "EditModel/Timeline.h"
#include "Project/MediaDurationProbe.h"
#include "Project/PackageDocument.h"
#include "Project/ProjectStore.h"
#include "RenderEngine/AudioMixBuilderLive.h"
#include "RenderEngine/AudioMixPlanner.h"
#include "RenderEngine/BackgroundSpec.h"
#include "RenderEngine/CaptionRenderer.h"
#include "RenderEngine/ExportLimits.h"
#include "RenderEngine/ExportProgress.h"
#include "RenderEngine/FfmpegSupport.h"
#include "RenderEngine/MediaAssetBuilderLive.h"
#include "RenderEngine/MediaFileJoiner.h"
#include "RenderEngine/PersonSegmentationLive.h"
#include "RenderEngine/RenderError.h"
#include "RenderEngine/ScreenFreezeAsset.h"
#include "RenderEngine/TrackMediaEditAsset.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <thread>

namespace brivel {

namespace {

// The cursor track a manifest names, read like every document; none when it
// is absent, and none, said in the log, when it cannot be read.
CursorTimeline readCursor(const std::filesystem::path& project, const std::optional<std::string>& name) {
    if (!name) return CursorTimeline{};
    try {
        return PackageDocument::cursorTimeline(project, *name);
    } catch (const std::exception& error) {
        FileLog::log("Exporter: the cursor track is left out: " + printableText(error.what()));
        return CursorTimeline{};
    }
}

// The transcript behind the captions; none when there is none, and none, said
// in the log, when it cannot be read.
std::optional<Transcript> readTranscript(const std::filesystem::path& project) {
    try {
        return ProjectStore().loadTranscript(project);
    } catch (const std::filesystem::filesystem_error& error) {
        if (error.code() != std::errc::no_such_file_or_directory)
            FileLog::log("Exporter: the captions' transcript is left out: " + printableText(error.what()));
        return std::nullopt;
    } catch (const std::exception& error) {
        FileLog::log("Exporter: the captions' transcript is left out: " + printableText(error.what()));
        return std::nullopt;
    }
}

// Whether a track has sound to read: some span's file holds an audio stream.
bool hasAudio(const CompositionTrack& track) {
    for (const CompositionSpan& span : track.spans()) {
        FormatInputPtr input = Ffmpeg::openSoundInput(span.file);
        if (input && av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0) return true;
    }
    return false;
}

// Whether the stream gives at least one decoded block.
bool decodesSomething(AVFormatContext* input, int streamIndex) {
    AVStream* stream = input->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) return false;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) return false;
    const auto received = [&] { return avcodec_receive_frame(decoder.get(), frame.get()) == 0; };
    while (av_read_frame(input, packet.get()) >= 0) {
        const bool ours = packet->stream_index == streamIndex;
        const bool sent = ours && avcodec_send_packet(decoder.get(), packet.get()) >= 0;
        av_packet_unref(packet.get());
        if (sent && received()) return true;
    }
    avcodec_send_packet(decoder.get(), nullptr);
    return received();
}

// A track recorded as one file must be there and readable, or the export fails:
// otherwise it would quietly come out without that picture or sound. (A track
// recorded in chunks plays on over a chunk that is missing.)
enum class RecordedMedia { picture, sound };

void requireRecordedFile(const std::filesystem::path& project, const std::string& name, const std::string& what,
                         RecordedMedia kind) {
    const auto fail = [&](FailureKind kind, const std::string& reason) {
        throw RenderError::failed(kind, "could not read the " + what + " recording \"" + name + "\": " + reason);
    };
    const std::optional<std::filesystem::path> file = PackagePath::resolve(project, name);
    std::error_code error;
    if (!file || !std::filesystem::exists(*file, error)) fail(FailureKind::mediaMissing, "the file is missing");
    FormatInputPtr input = Ffmpeg::openInput(*file);
    if (!input) fail(FailureKind::mediaDamaged, "the file is not readable media");
    if (kind == RecordedMedia::picture) {
        const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video < 0) throw RenderError::failed(FailureKind::mediaDamaged, "screen video track is missing");
    }
    // A screen file without a sound stream simply recorded no sound; a sound recording
    // without one, or a sound stream that gives nothing, is damaged.
    const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0 && kind == RecordedMedia::sound) fail(FailureKind::mediaDamaged, "the file holds no sound");
    if (audio >= 0 && !decodesSomething(input.get(), audio)) fail(FailureKind::mediaDamaged, "its sound cannot be decoded");
}

// The working folder, removed with everything in it however the export ends.
class WorkingFolder {
public:
    explicit WorkingFolder(std::filesystem::path path) : folder(std::move(path)) {
        std::filesystem::create_directories(folder);
    }
    ~WorkingFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
};

// The sound, mixed on a thread of its own while the pictures are rendered. It stops
// early when the export is cancelled or given up (the object goes before wait()).
class SoundMixing {
public:
    using Work = std::function<void(const Exporting::IsCancelled&)>;
    SoundMixing(Work work, const Exporting::IsCancelled& isCancelled)
        : thread([this, work = std::move(work), &isCancelled] {
              try {
                  work([this, &isCancelled] { return abandoned.load() || (isCancelled && isCancelled()); });
              } catch (...) {
                  failure = std::current_exception();
              }
          }) {}
    ~SoundMixing() {
        abandoned = true;
        if (thread.joinable()) thread.join();
    }
    SoundMixing(const SoundMixing&) = delete;
    SoundMixing& operator=(const SoundMixing&) = delete;

    // Waits until the mix is written; throws what the mix threw.
    void wait() {
        thread.join();
        if (failure) std::rethrow_exception(failure);
    }

private:
    std::atomic<bool> abandoned = false;
    std::exception_ptr failure;  // written by the thread, read after joining it
    std::thread thread;          // last member: started once the rest exists
};

// A file beside the destination, renamed over it on commit and removed otherwise.
class PendingOutput {
public:
    PendingOutput(const std::filesystem::path& destination, const std::string& uuid)
        : destination(destination),
          temporary(destination.parent_path() / ("." + destination.filename().string() + ".brivel-" + uuid + ".part")) {}
    ~PendingOutput() {
        if (committed) return;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    const std::filesystem::path& path() const { return temporary; }
    void commit() {
        std::filesystem::rename(temporary, destination);
        committed = true;
    }

private:
    std::filesystem::path destination;
    std::filesystem::path temporary;
    bool committed = false;
};

// Where a track's media end on source time: the end of its last span, a whole
// file's as the file measures, less the track's lead-in; 0 when it has none.
double recordedEnd(const CompositionTrack& track, double leadIn) {
    double end = 0;
    for (const CompositionSpan& span : track.spans()) {
        double spanEnd = span.end();
        if (!std::isfinite(spanEnd)) {
            const std::optional<double> length = MediaDurationProbe::duration(span.file);
            spanEnd = span.at + (length ? std::max(*length - span.fileStart, 0.0) : 0.0);
        }
        end = std::max(end, spanEnd);
    }
    return track.isEmpty() ? 0 : end - leadIn;
}

// The largest picture among the first files of a video track, as their streams
// say; none when none can be read. A few files tell the recorded size: every
// chunk of a take has the same.
std::optional<ExportLimits::PictureSize> largestPicture(const CompositionTrack& track) {
    constexpr std::size_t filesLooked = 8;
    std::optional<ExportLimits::PictureSize> largest;
    std::set<std::filesystem::path> seen;
    for (const CompositionSpan& span : track.spans()) {
        if (seen.size() == filesLooked) break;
        if (!seen.insert(span.file).second) continue;
        const FormatInputPtr input = Ffmpeg::openInput(span.file);
        if (!input) continue;
        const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video < 0) continue;
        const AVCodecParameters* picture = input->streams[video]->codecpar;
        if (picture->width <= 0 || picture->height <= 0) continue;
        if (!largest || std::int64_t{picture->width} * picture->height > largest->width * largest->height)
            largest = ExportLimits::PictureSize{picture->width, picture->height};
    }
    return largest;
}

void checkCancelled(const Exporting::IsCancelled& isCancelled) {
    if (isCancelled && isCancelled()) throw RenderCancelled();
}

}  // namespace

Exporter::Exporter(std::shared_ptr<IdGenerator> ids, Options options) : ids(std::move(ids)), options(std::move(options)) {}

bool Exporter::canPassThroughVideo(const EditState& state, const ProjectManifest& manifest, bool hasCamera,
                                   const CursorTimeline& cursorTimeline, double screenLeadIn) {
    if (state.privacyRegions && !state.privacyRegions->empty()) return false;
    if (state.screenFreezeRanges && !state.screenFreezeRanges->empty()) return false;
    if (state.trackMediaEdits) {
        for (const TrackMediaEdit& edit : *state.trackMediaEdits)
            if (edit.role == MediaTrackRole::screen) return false;
    }
    if (manifest.isCameraOnly()) return false;
    if (hasCamera) return false;
    if (!(std::abs(screenLeadIn) < 0.001)) return false;
    if (!state.zoomRegions.empty()) return false;
    if (state.videoPadding != 0 || state.videoBorderRadius != 0) return false;
    if (state.captionsEnabled.value_or(false)) return false;
    if (state.segments.size() != 1) return false;
    const EditSegment& only = state.segments.front();
    if (only.start != 0 || !(std::abs(only.end - manifest.durationSeconds) < 0.001) || only.speed != 1) return false;
    const bool cursorOff = state.cursorLayer && !state.cursorLayer->enabled;
    return cursorOff || cursorTimeline.events().empty();
}

void Exporter::exportVideo(const ExportRequest& request, const Progress& progress, const IsCancelled& isCancelled) {
    const auto report = [&](double value) {
        if (progress) progress(value);
    };
    const ProjectManifest& manifest = request.manifest;
    const std::filesystem::path& project = request.projectURL;
    // An edit with nothing to show, or numbers no real take has, fails before any
    // plan is computed, medium opened or file written.
    if (const std::optional<std::string> refusal = ExportLimits::refusal(request.state, manifest))
        throw RenderError::failed(FailureKind::projectDamaged, *refusal);
    // The file is written beside its destination at the end: a folder that is not there, or an
    // output that would land inside the package, fails now, not after the rendering.
    if (const std::optional<std::string> refusal = ExportLimits::outputRefusal(project, request.outputURL)) {
        std::error_code folderError;
        const bool folderThere = std::filesystem::is_directory(
            request.outputURL.has_parent_path() ? request.outputURL.parent_path() : std::filesystem::path("."), folderError);
        throw RenderError::failed(folderThere ? FailureKind::writeFailed : FailureKind::folderMissing, *refusal);
    }
    const std::vector<TrackMediaEdit> edits = request.state.trackMediaEdits.value_or(std::vector<TrackMediaEdit>{});

    // A microphone replaced without a recorded microphone still gets microphone ranges.
    ProjectManifest planManifest = manifest;
    const bool editsMicrophone = std::any_of(edits.begin(), edits.end(),
                                             [](const TrackMediaEdit& e) { return e.role == MediaTrackRole::microphone; });
    if (editsMicrophone && !planManifest.micFile) planManifest.micFile = "edited-microphone.m4a";
    if (!manifest.hasChunkTimeline(MediaTrackRole::screen)) {
        requireRecordedFile(project, manifest.screenFile, "screen", RecordedMedia::picture);
        for (const ScreenContinuation& continuation : manifest.screenContinuations.value_or(std::vector<ScreenContinuation>{}))
            requireRecordedFile(project, continuation.file, "screen", RecordedMedia::picture);
    }
    const TrackLeadIns leadIns = MediaAssetBuilderLive::leadIns(project, planManifest);
    if (manifest.micFile && !manifest.hasChunkTimeline(MediaTrackRole::microphone))
        requireRecordedFile(project, *manifest.micFile, "microphone", RecordedMedia::sound);

    std::optional<MediaComposition> screen =
        MediaAssetBuilderLive::build(project, manifest, MediaTrackRole::screen, manifest.screenFile);
    if (std::optional<MediaComposition> edited = TrackMediaEditAsset::applying(
            edits, MediaTrackRole::screen, screen, project, manifest.durationSeconds, leadIns.screen, *ids))
        screen = std::move(edited);
    const MediaComposition screenAsset =
        ScreenFreezeAsset::applying(request.state.screenFreezeRanges.value_or(std::vector<TimeRange>{}),
                                    screen.value_or(MediaComposition{}), leadIns.screen, manifest.fps);
    // Chunks may be missing here and there, but a screen with no picture at all
    // would export as a background: that is a failure.
    if (screenAsset.video.isEmpty()) throw RenderError::failed(FailureKind::mediaDamaged, "screen video track is missing");
    const std::optional<MediaComposition> camera =
        MediaAssetBuilderLive::build(project, manifest, MediaTrackRole::camera, manifest.cameraFile);
    const std::optional<MediaComposition> mic = TrackMediaEditAsset::applying(
        edits, MediaTrackRole::microphone,
        MediaAssetBuilderLive::build(project, manifest, MediaTrackRole::microphone, manifest.micFile), project,
        manifest.durationSeconds, leadIns.mic, *ids);
    const std::optional<MediaComposition> systemAudio =
        MediaAssetBuilderLive::build(project, manifest, MediaTrackRole::systemAudio, std::nullopt);

    // The edit as far as media exist: segments the document stretches past the
    // recording are cut where its media end, and an edit wholly past them is refused.
    const double recorded = std::max(
        {recordedEnd(screenAsset.video, leadIns.screen), recordedEnd(screenAsset.audio, leadIns.screen),
         camera ? recordedEnd(camera->video, leadIns.camera) : 0.0, mic ? recordedEnd(mic->audio, leadIns.mic) : 0.0,
         systemAudio ? recordedEnd(systemAudio->audio, 0) : 0.0});
    EditState state = request.state;
    state.segments = ExportLimits::withinRecording(state.segments, recorded);
    if (state.segments.empty() || !(Timeline::editedDuration(state.segments) > 0))
        throw RenderError::failed(FailureKind::mediaDamaged, "the edit lies past the end of the recording, which ends at " +
                                        NumberFormat::fixed(recorded, 3) + " s");
    const RenderPlan plan = RenderPlan::make(state, planManifest, leadIns);
    // An output frame the recorded pictures do not justify, or one this machine
    // cannot hold while rendering, is refused before anything is rendered.
    if (const std::optional<std::string> refusal = ExportLimits::frameSizeRefusal(
            plan.width, plan.height, largestPicture(screenAsset.video),
            ExportLimits::availableMemory().value_or(std::numeric_limits<std::uint64_t>::max())))
        throw RenderError::failed(FailureKind::tooLarge, *refusal);
    const BackgroundSpec background = BackgroundSpec::parse(state.background, project);
    const CursorTimeline cursorTimeline = readCursor(project, manifest.cursorFile);
    const std::optional<Transcript> transcript = readTranscript(project);

    const CompositionTrack& screenAudio = systemAudio ? systemAudio->audio : screenAsset.audio;
    const bool screenHasAudio = hasAudio(screenAudio);
    const bool micHasAudio = mic && hasAudio(mic->audio);
    const CompositionTrack narration = AudioMixPlanner::narration(edits, state.segments, project);
    const bool narrationHasAudio = hasAudio(narration);
    std::vector<AudioInsertion> insertions;
    for (const AudioInsertion& insertion : AudioMixPlanner::insertions(plan, state.segments, narration)) {
        const bool sounds = insertion.track == AudioTrackKind::screenAudio ? screenHasAudio
                            : insertion.track == AudioTrackKind::mic       ? micHasAudio
                                                                           : narrationHasAudio;
        if (sounds) insertions.push_back(insertion);
    }
    const ExportStagePlan stages = ExportStages::plan(!insertions.empty());

    const WorkingFolder folder(std::filesystem::temp_directory_path() / ("brivel-export-" + ids->makeUuid()));
    const std::filesystem::path videoFile = folder.path() / "video.mp4";
    const std::filesystem::path audioFile = folder.path() / "audio.m4a";
    const auto mixSound = [&](double videoSeconds, const IsCancelled& cancelled) {
        AudioMixBuilderLive::write(insertions, {&screenAudio, mic ? &mic->audio : nullptr, &narration},
                                   AudioMixState::effective(state.audioMix), videoSeconds, audioFile, cancelled);
    };
    std::optional<SoundMixing> mixing;  // goes before the folder

    bool copied = false;
    if (canPassThroughVideo(state, manifest, camera.has_value(), cursorTimeline, plan.leadIns.screen)) {
        try {
            report(stages.videoRange.lower);
            MediaFileJoiner::copyVideo(screenAsset.video, videoFile, state.segments.front().end);
            checkCancelled(isCancelled);
            report(stages.videoRange.upper);
            copied = true;
        } catch (const RenderError&) {
            std::error_code ignored;
            std::filesystem::remove(videoFile, ignored);
        }
    }
    if (!copied) {
        RenderLoopLive::Request render;
        render.plan = plan;
        render.state = state;
        render.background = background;
        render.screen = screenAsset;
        render.camera = camera;
        render.cursorTimeline = cursorTimeline;
        render.output = videoFile;
        render.personSegmentation = options.personSegmentation;
        if (!render.personSegmentation) render.personSegmentation = PersonSegmentationLive::loadForVideo;
        if (state.captionsEnabled.value_or(false) && transcript) {
            // Called in frame order on one thread: one cached caption image.
            auto cachedKey = std::make_shared<std::string>();
            auto cachedImage = std::make_shared<CaptionImage>();
            render.overlay = [&state, &transcript, &plan, cachedKey, cachedImage](
                                 double sourceTime, const FrameLayout&) -> std::optional<FrameLayer> {
                if (state.hasMicrophoneEdit(sourceTime)) return std::nullopt;
                const std::optional<CaptionCue> cue = CaptionCue::at(sourceTime, *transcript, 4);
                if (!cue) return std::nullopt;
                if (cachedImage->isNull() || *cachedKey != cue->cacheKey()) {
                    *cachedImage = CaptionRenderer::image(*cue, plan.width, plan.height);
                    *cachedKey = cue->cacheKey();
                }
                if (cachedImage->isNull()) return std::nullopt;
                return FrameLayer{cachedImage->box, cachedImage->origin};
            };
        }
        // The sound is mixed while the pictures are rendered, on cores the encoder leaves
        // idle: it lasts as long as the plan's frames.
        if (stages.hasAudio() && plan.fps > 0) {
            const double videoSeconds = static_cast<double>(plan.frames.size()) / plan.fps;
            mixing.emplace([&mixSound, videoSeconds](const IsCancelled& cancelled) { mixSound(videoSeconds, cancelled); },
                           isCancelled);
        }
        const ProgressRange range = stages.videoRange;
        RenderLoopLive::render(
            render, [&](double p) { report(ProgressMap::stage(p, range)); }, isCancelled, options.render);
    }

    PendingOutput output(request.outputURL, ids->makeUuid());
    if (!stages.hasAudio()) {
        checkCancelled(isCancelled);
        std::filesystem::copy_file(videoFile, output.path(), std::filesystem::copy_options::overwrite_existing);
        output.commit();
        report(1.0);
        return;
    }

    checkCancelled(isCancelled);
    report(stages.audioRange->lower);
    if (mixing) {
        mixing->wait();
    } else {
        // The sound lasts exactly as long as the pictures: a copied video as its file says.
        mixSound(MediaFileJoiner::videoDuration(videoFile), isCancelled);
    }
    report(stages.audioRange->upper);
    checkCancelled(isCancelled);
    report(stages.muxRange->lower);
    MediaFileJoiner::join(videoFile, audioFile, output.path());
    checkCancelled(isCancelled);
    output.commit();
    report(stages.muxRange->upper);
}

}  // namespace brivel
