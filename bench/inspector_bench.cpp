// The cut section and the transcript panel over a 1-hour take with a full transcript
// (1,200 phrases, about 9,000 words, fillers and pauses throughout): the GUI-thread time from
// one edit until everything both panels show is derived again, against the bare passes any
// way of showing them needs in the same run (one filler analysis and one silence pass for the
// cut section, one mapping of the transcript onto the edit for the panel). Both panels are
// open, as in the editor, so each edit refreshes both.
// Needs ffmpeg on the PATH to make the microphone file. Offscreen.
#include "Playback/PlaybackLive.h"
#include "StillTimelinePlayer.h"
#include "BrivelApp/Editor/EditorViewModel.h"
#include "BrivelApp/Editor/MicSampleReaderLive.h"
#include "BrivelApp/Editor/TranscriptionViewModel.h"
#include "BrivelApp/Inspectors/CutSectionModel.h"
#include "BrivelApp/Inspectors/ScriptPanelModel.h"
#include "BrivelApp/Timeline/TimelinePlayer.h"

#include "EditModel/SilenceDetector.h"
#include "Foundation/FileLog.h"
#include "Transcription/FillerWordDetector.h"
#include "Transcription/TranscriptMapper.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace brivel;

namespace {

constexpr double takeSeconds = 3600;
constexpr int edits = 20;

using StillPlayer = bench::StillTimelinePlayer;

class NoEngine final : public TranscriptionEngine {
public:
    Transcript transcribe(const std::filesystem::path&, const std::string&, const Progress&, std::stop_token) override {
        throw SpeechRecognitionFailure("not used");
    }
};

// Phrases of eight words every 3 s, each opened by "so"; every tenth a lone "uh"; a 1.5-s
// pause after every fifth.
Transcript hourOfSpeech() {
    Transcript t{"en", {}, "2026-12-12T03:00:00Z", std::string("session")};
    const char* words[] = {"so", "we", "open", "the", "editor", "and", "cut", "this"};
    double at = 0.5;
    for (int i = 0; at + 3 < takeSeconds; ++i) {
        if (i % 10 == 9) {
            t.segments.push_back({at, at + 0.5, "uh", std::vector<TranscriptWord>{{at, at + 0.5, "uh"}}});
            at += 0.7;
            continue;
        }
        TranscriptSegment segment{at, at, "", std::vector<TranscriptWord>{}};
        for (const char* w : words) {
            segment.words->push_back({at, at + 0.3, w});
            segment.text += (segment.text.empty() ? std::string() : std::string(" ")) + w;
            at += 0.35;
        }
        segment.end = at - 0.05;
        t.segments.push_back(std::move(segment));
        at += i % 5 == 4 ? 1.5 : 0.2;
    }
    return t;
}

bool spin(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

double milliseconds(const std::function<void()>& work, int runs) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) work();
    return timer.nsecsElapsed() / 1e6 / runs;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    FileLog::setEnabled(false);
    QTemporaryDir folder;
    const std::filesystem::path package = std::filesystem::path(folder.path().toStdString()) / "hour.brivelproj";
    const ProjectManifest manifest =
        ProjectManifest::standard(takeSeconds, 1920, 1080, 30, false, true, false, "2026-12-12T03:00:00Z",
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, RecordingMode::screen,
                                  std::nullopt);
    ProjectStore store;
    store.create(package, manifest, std::nullopt, std::nullopt, std::nullopt);
    const std::string mic = (package / *manifest.micFile).string();
    if (std::system(("ffmpeg -v error -y -f lavfi -i sine=duration=1 -ac 1 -c:a aac '" + mic + "'").c_str()) != 0) {
        std::fprintf(stderr, "inspector_bench: ffmpeg failed\n");
        return 1;
    }
    const Transcript transcript = hourOfSpeech();
    store.saveTranscript(transcript, package);

    auto editor = EditorViewModel::load(package);
    TranscriptionViewModel transcription(package, editor->manifest(), store, std::make_shared<NoEngine>(), "auto",
                                         editor->microphonePlaybackURL());
    transcription.reloadSavedTranscript();
    StillPlayer player;
    MicSampleReaderLive reader{std::make_shared<PlaybackLive>()};
    CutSectionModel cuts;
    ScriptPanelModel script;
    cuts.attach(*editor, player, transcription, reader);
    script.attach(*editor, player, transcription, [](const QString&) {});
    if (!spin([&] { return transcription.transcript().has_value() && cuts.card() == "ready"; })) {
        std::fprintf(stderr, "inspector_bench: the transcript or the microphone did not load\n");
        return 1;
    }
    std::size_t wordCount = 0;
    for (const TranscriptSegment& s : transcript.segments) wordCount += s.words ? s.words->size() : 0;

    // One edit, then everything the two panels show read once, as their views do.
    int edit = 0;
    QString sink;
    const auto editAndRead = [&](bool cutSection) {
        const double at = 60 + 85.0 * edit++;
        editor->removeSourceRanges({{at, at + 0.1}});
        if (cutSection) {
            sink = cuts.silenceSummary() + cuts.fillerSummary();
            sink += cuts.canRemoveSilences() && cuts.canRemoveFillers() ? "y" : "n";
            sink += QString::number(cuts.reviewList().size());
        } else {
            sink = QString::number(script.paragraphs().size()) + script.refreshHelpKey() + script.property("wordlessHint").toString();
            sink += script.hasVisibleSegments() ? "y" : "n";
        }
    };
    // The cut section's own reading follows every edit the panel makes too; time each alone.
    const double cutEdit = milliseconds([&] { editAndRead(true); }, edits);
    const double scriptEdit = milliseconds([&] { editAndRead(false); }, edits);

    const FillerWordDetector& detector = CutSectionModel::fillerDetector();
    std::vector<TimeRange> speech;
    for (const TranscriptSegment& s : transcript.segments)
        for (const TranscriptWord& w : *s.words) speech.push_back({w.start, w.end});
    const double cutReference = milliseconds(
        [&] {
            volatile std::size_t n = detector.analyze(transcript.segments, takeSeconds).candidates.size();
            n = n + SilenceDetector::ranges(speech, takeSeconds, CutSectionModel::silenceSettings()).size();
        },
        5);
    const double scriptReference = milliseconds(
        [&] { volatile std::size_t n = TranscriptMapper::visibleSourceSegments(transcript, editor->state().segments).size(); (void)n; },
        5);

    std::printf("inspector_bench: 1-hour take, %zu phrases, %zu words, %zu kept segments after %d edits\n",
                transcript.segments.size(), wordCount, editor->state().segments.size(), 2 * edits);
    std::printf("  cut section:      %.2f ms per edit on the GUI thread; reference (one filler analysis and one "
                "silence pass) %.2f ms; ratio %.2f\n",
                cutEdit, cutReference, cutEdit / cutReference);
    std::printf("  transcript panel: %.2f ms per edit on the GUI thread; reference (one mapping onto the edit) "
                "%.2f ms; ratio %.2f\n",
                scriptEdit, scriptReference, scriptEdit / scriptReference);
    return 0;
}
