/*
 * Builds the recorder's three merge callbacks: append, replace and picture-only replace. Each
 * callback captures the context object (and, where given, the engine factory). When the recorder
 * calls it with a take, it runs the project code on a worker through `onWorker`. `onWorker`
 * catches any exception, so `done` gets either the project path or the exception, on the context's
 * thread. Append and full replace then start a separate background job that transcribes the new
 * clip. That job's result is only logged and, when it merged a transcript, announced on the GUI
 * thread.
 */
#include "RecorderMerges.h"

#include "AppendedClipTranscription.h"

#include "BrivelApp/AppCore/AppNotifications.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"

#include "Foundation/FileLog.h"
#include "Project/ProjectClipAppender.h"
#include "Project/ProjectTakeReplacer.h"
#include "Transcription/ModelDownloader.h"
#include "Transcription/SpeechEngineLive.h"

#include "Foundation/IsoDate.h"


namespace brivel {

namespace {

using Path = std::filesystem::path;

// Runs `work` on the worker pool and hands its result (or its failure) to `done` on `context`'s thread.
void onWorker(QObject* context, std::function<Path()> work, RecorderViewModel::MergeDone done) {
    using Outcome = std::pair<std::optional<Path>, std::exception_ptr>;
    // The first lambda runs on the worker pool. The second runs on `context`'s thread with the
    // pair: a path and a null exception, or no path and the caught exception.
    BackgroundJobs::run(
        context,
        [work = std::move(work)]() -> Outcome {
            try {
                return {work(), nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        },
        [done = std::move(done)](const Outcome& outcome) { done(outcome.first, outcome.second); });
}

// The clip's speech, transcribed and merged in the background; its outcome is only logged and announced.
void transcribeInBackground(const AppendedProjectClip& clip, RecorderMerges::EngineFactory engines, const char* logPrefix) {
    // An empty factory means no transcription at all for this clip.
    if (!engines) return;
    // The clip is captured by value, so the job keeps its own copy after the merge's worker lambda
    // has returned.
    BackgroundJobs::run([clip, engines = std::move(engines), logPrefix] {
        try {
            // The engine is made inside the job, off the merge's path; a null engine ends the job
            // without logging.
            const std::shared_ptr<TranscriptionEngine> engine = engines();
            if (!engine) return;
            // The transcript is merged into the clip's project through a fresh ProjectStore.
            const bool merged = AppendedClipTranscription(ProjectStore(), engine).transcribeAndMerge(clip);
            FileLog::log(std::string(logPrefix) + ": merged=" + (merged ? "true" : "false") + " target=" + clip.projectURL.string());
            if (merged) {
                const QString project = QString::fromStdString(clip.projectURL.string());
                // The notification is posted to the GUI thread, and only when a transcript was
                // actually merged.
                GuiThread::post([project] { AppNotifications::postTranscriptDidChange(project); });
            }
        } catch (const std::exception& e) {
            // A std::exception from the engine or the merge is only logged; it never reaches the
            // merge's `done`.
            FileLog::log(std::string(logPrefix) + ": deferred after failure: " + e.what());
        }
    });
}

}  // namespace

// The live speech engine with its default model, folders and compute options, a live clock and a
// live model downloader.
std::shared_ptr<TranscriptionEngine> RecorderMerges::defaultEngine() {
    return std::make_shared<SpeechEngineLive>(SpeechEngineLive::defaultModel, SpeechEngineLive::defaultModelFolder(),
                                              SpeechEngineLive::defaultBundledResourcesFolder(),
                                              SpeechEngineLive::defaultComputeOptions(), std::make_shared<ClockLive>(),
                                              std::make_shared<ModelDownloaderLive>());
}

RecorderViewModel::AppendProject RecorderMerges::append(QObject* context, EngineFactory engines) {
    // Every call of the returned callback starts its own worker job; the factory is copied into
    // each job.
    return [context, engines](const Path& take, const Path& target, RecorderViewModel::MergeDone done) {
        onWorker(
            context,
            [take, target, engines] {
                // The clip is appended first; transcription is then started as its own job, so the
                // merge returns without waiting for it.
                const AppendedProjectClip clip = ProjectClipAppender().appendDetails(take, target);
                transcribeInBackground(clip, engines, "RecorderViewModel.appendTranscript");
                // The project path that `done` receives as the merge result.
                return clip.projectURL;
            },
            std::move(done));
    };
}

RecorderViewModel::ReplaceProject RecorderMerges::replace(QObject* context, EngineFactory engines) {
    return [context, engines](const Path& take, const Path& target, const TimeRange& range, RecorderViewModel::MergeDone done) {
        onWorker(
            context,
            [take, target, range, engines] {
                // The replacer works on a fresh store and appender; its result carries the
                // appended clip that gets transcribed.
                const ReplacedProjectTake replaced =
                    ProjectTakeReplacer(ProjectStore(), ProjectClipAppender()).replaceDetails(take, target, range);
                transcribeInBackground(replaced.appendedClip, engines, "RecorderViewModel.replaceTranscript");
                return replaced.appendedClip.projectURL;
            },
            std::move(done));
    };
}

// Takes no engine factory, so a picture-only replace never starts a transcription; `done` receives
// the path `replaceVideoOnly` returns.
RecorderViewModel::ReplaceProject RecorderMerges::replaceVideoOnly(QObject* context) {
    return [context](const Path& take, const Path& target, const TimeRange& range, RecorderViewModel::MergeDone done) {
        onWorker(
            context,
            [take, target, range] {
                return ProjectTakeReplacer(ProjectStore(), ProjectClipAppender()).replaceVideoOnly(take, target, range);
            },
            std::move(done));
    };
}

}  // namespace brivel
