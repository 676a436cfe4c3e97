// transcribe PACKAGE [--model FILE] [--locale CODE]: runs the project's microphone
// track through the speech engine, moves the transcript onto session time and
// saves it as the package's transcript.json, printing progress on the way.

#include "Commands.h"

#include "Foundation/PrintableText.h"

#include "Foundation/NumberFormat.h"
#include "Project/ProjectStore.h"
#include "Transcription/MicTimebase.h"
#include "Transcription/ProjectMicrophoneAudio.h"
#include "Transcription/SpeechEngineLive.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>

namespace brivel::tool {

// The loop accepts a single positional package plus the two flags, each of which needs a value
// after it. Anything else clears the package so that usage is printed. For example, a second
// positional, an unknown flag, or a trailing "--model" with nothing after it all end this way.
int transcribe(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    std::optional<std::filesystem::path> package;
    std::optional<std::filesystem::path> modelFile;
    std::string locale = "auto";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--model" && i + 1 < arguments.size()) {
            modelFile = arguments[++i];
        } else if (a == "--locale" && i + 1 < arguments.size()) {
            locale = arguments[++i];
        } else if (!package && a.rfind("--", 0) != 0) {
            package = a;
        } else {
            package.reset();
            // Stops at the first rejected argument, so the later ones are never looked at.
            break;
        }
    }
    if (!package) {
        err << "usage: brivel-tool transcribe PACKAGE [--model FILE] [--locale CODE]\n";
        return 2;
    }

    // The manifest is read before the engine is built, so an unreadable package exits with 2
    // before any model download starts.
    const ProjectStore store;
    ProjectManifest manifest;
    try {
        manifest = store.loadManifest(*package);
    } catch (const std::exception& e) {
        err << "brivel-tool transcribe: cannot read the project: " << printableText(e.what()) << "\n";
        return 2;
    }

    // Progress lines appear once per ten-percent step. In C++, -1/10 is 0, so 0–9 % match the
    // starting value and print nothing; the first line is at 10 %. Every call at 100 % prints,
    // even when it repeats.
    int lastDownloadPercent = -1;
    auto downloader = std::make_shared<ModelDownloaderLive>([&](double fraction) {
        const int percent = static_cast<int>(fraction * 100);
        if (percent / 10 != lastDownloadPercent / 10 || percent == 100) {
            lastDownloadPercent = percent;
            out << "download " << percent << " %\n" << std::flush;
        }
    });
    SpeechEngineLive engine(SpeechEngineLive::defaultModel, SpeechEngineLive::defaultModelFolder(),
                            SpeechEngineLive::defaultBundledResourcesFolder(),
                            SpeechEngineLive::defaultComputeOptions(), std::make_shared<ClockLive>(), downloader,
                            modelFile);

    // Declared outside the try so that the catch can still delete a file assembled before the
    // failure.
    MicrophoneAudio audio;
    try {
        audio = ProjectMicrophoneAudio::prepare(*package, manifest, std::filesystem::temp_directory_path());
        for (const std::string& reason : audio.skipped)
            err << "brivel-tool transcribe: microphone chunk left out: " << printableText(reason) << "\n";
        const Transcript transcript = engine.transcribe(audio.file, locale, [&](double p) {
            out << "progress " << NumberFormat::fixed(p, 2) << "\n" << std::flush;
        });
        // The engine's times are relative to the microphone file; adding the lead-in puts them on
        // session time before saving.
        const Transcript onSession = MicTimebase::shiftedToSessionTime(transcript, audio.leadIn);
        store.saveTranscript(onSession, *package);
        std::size_t words = 0;
        // A segment without a word list adds no words.
        for (const TranscriptSegment& s : onSession.segments) words += s.words ? s.words->size() : 0;
        out << ProjectStore::transcriptFileName << ": " << onSession.segments.size() << " segments, " << words
            << " words, locale " << onSession.locale << ", lead-in " << NumberFormat::fixed(audio.leadIn, 3)
            << " s\n";
    } catch (const std::exception& e) {
        err << "brivel-tool transcribe: " << printableText(e.what()) << "\n";
        // Only an assembled temporary file is deleted, on the failure path here and the success
        // path below. Failures after the manifest loads exit with 1.
        if (audio.assembled) std::filesystem::remove(audio.file);
        return 1;
    }
    if (audio.assembled) std::filesystem::remove(audio.file);
    return 0;
}

}  // namespace brivel::tool
