/*
 * Wraps whisper.cpp as a TranscriptionEngine. Each transcribe call resolves the model file (an
 * explicit file, a shipped one, or the download folder, downloading when missing), checks it, and
 * loads it into a fresh whisper context on ggml's CPU backends. It then decodes the audio to 16
 * kHz mono and runs greedy recognition, with the stop token wired in as whisper's abort callback.
 * whisper's segments and token times become segments with word timings held inside the audio and
 * inside their segment, cleaned by SegmentPostProcessing. A process-wide log hook, installed once,
 * hands whisper's error lines to a thread-local buffer so that load and recognition failures can
 * explain themselves.
 */
#include "SpeechEngineLive.h"

#include "AudioFileDecoder.h"
#include "SegmentPostProcessing.h"
#include "EditModel/UnicodeText.h"
#include "Foundation/Processors.h"
#include "WhisperModelFile.h"

#include <ggml-backend.h>
#include <whisper.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace brivel {
namespace {

// whisper.cpp logs through one process-wide hook. Errors of the load on this thread are
// collected to explain a failure; everything else is dropped unless BRIVEL_WHISPER_LOG is set.
thread_local std::string* capturedErrors = nullptr;

// The environment is read once, on the first message. Only error-level lines are kept, and only
// while an ErrorCapture on the calling thread has set capturedErrors.
void onWhisperLog(ggml_log_level level, const char* text, void*) {
    static const bool verbose = std::getenv("BRIVEL_WHISPER_LOG") != nullptr;
    if (verbose) std::fputs(text, stderr);
    if (capturedErrors && level == GGML_LOG_LEVEL_ERROR) *capturedErrors += text;
}

// whisper_log_set replaces one process-wide hook, so it is set only once, however many engines or
// threads transcribe.
void installLog() {
    static std::once_flag once;
    std::call_once(once, [] { whisper_log_set(onWhisperLog, nullptr); });
}

// ggml's CPU backend comes as one loadable module per level of the x86-64 instruction set, in
// the folder "ggml-backends" beside ggml's own library (in the build's third-party folder, or
// installed beside the application); ggml loads the best one this processor can run. A process
// that has registered a CPU backend already keeps it.
bool loadComputeBackends() {
    static std::once_flag once;
    std::call_once(once, [] {
        // When a CPU device is registered already, nothing is loaded again.
        if (ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU)) return;
        Dl_info library{};
        // dladdr names the shared library that holds ggml_backend_load_all_from_path, so the
        // modules are looked for beside the ggml library the process actually loaded, not beside
        // the executable.
        if (dladdr(reinterpret_cast<void*>(&ggml_backend_load_all_from_path), &library) && library.dli_fname) {
            const std::filesystem::path folder =
                std::filesystem::path(library.dli_fname).parent_path() / "ggml-backends";
            ggml_backend_load_all_from_path(folder.c_str());
        }
        // Falls back to ggml's own search when that folder is missing or yields no CPU device.
        if (!ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU)) ggml_backend_load_all();
    });
    // Loading runs once per process; each call reports only whether a CPU device exists now, so a
    // failed load is not retried.
    return ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU) != nullptr;
}

// While it lives, error lines whisper logs on this thread collect in `text`. The destructor
// detaches the pointer, so two captures on one thread must not overlap.
struct ErrorCapture {
    std::string text;
    ErrorCapture() { capturedErrors = &text; }
    ~ErrorCapture() { capturedErrors = nullptr; }
    std::string trimmed() const { return UnicodeText::trimmed(text); }
};

struct WhisperFree {
    void operator()(whisper_context* context) const { whisper_free(context); }
};

void checkCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw TranscriptionCancelled();
}

// The negated test sends NaN to `low` as well as values below it; callers pass high ≥ low.
// Example: 29.5 within 0..20 gives 20.
double clampTime(double t, double low, double high) {
    if (!(t >= low)) return low;
    return t > high ? high : t;
}

}  // namespace

// Owns the loaded context, which WhisperFree releases when the pipeline is destroyed, so each
// transcription frees its model at the end.
struct SpeechEngineLive::Pipeline {
    std::unique_ptr<whisper_context, WhisperFree> context;
};

std::filesystem::path SpeechEngineLive::defaultModelFolder() {
    // Only an absolute XDG_DATA_HOME counts; a relative or empty one falls through to HOME.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::filesystem::path(data) / "Brivel" / "Models";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "Brivel" / "Models";
    return std::filesystem::temp_directory_path() / "Brivel" / "Models";
}

std::optional<std::filesystem::path> SpeechEngineLive::defaultBundledResourcesFolder() {
    std::error_code ec;
    // /proc/self/exe links to the running executable, and the resources are looked for at
    // ../share/brivel from its folder. Only that folder's existence is checked, not the Models
    // subfolder.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const std::filesystem::path resources = exe.parent_path().parent_path() / "share" / "brivel";
    if (!std::filesystem::is_directory(resources, ec)) return std::nullopt;
    return resources / "Models";
}

SpeechEngineLive::SpeechEngineLive(std::string model, std::filesystem::path modelFolder,
                                   std::optional<std::filesystem::path> bundledResourcesFolder,
                                   SpeechComputeOptions computeOptions, std::shared_ptr<const Clock> clock,
                                   std::shared_ptr<ModelDownloading> downloader,
                                   std::optional<std::filesystem::path> modelFile)
    : modelName(std::move(model)),
      downloadFolder(std::move(modelFolder)),
      bundledResourcesFolder(std::move(bundledResourcesFolder)),
      compute(computeOptions),
      clock(std::move(clock)),
      downloader(std::move(downloader)),
      modelFile(std::move(modelFile)) {}

std::optional<std::string> SpeechEngineLive::speechLanguageCode(const std::string& locale) {
    const std::string text = UnicodeText::lowercased(UnicodeText::trimmed(locale));
    if (text.empty() || text == "auto" || text == "system") return std::nullopt;
    std::size_t begin = 0;
    // Empty parts before a dash are skipped, so "-en" gives "en". Text without a dash, such as
    // "pt_br", is returned whole, and transcribe refuses it if whisper does not know it.
    while (begin < text.size()) {
        const std::size_t dash = text.find('-', begin);
        const std::size_t end = dash == std::string::npos ? text.size() : dash;
        if (end > begin) return text.substr(begin, end - begin);
        begin = end + 1;
    }
    return text;
}

std::unique_ptr<SpeechEngineLive::Pipeline> SpeechEngineLive::loadPipeline(std::stop_token stop) const {
    // An explicit modelFile wins and is treated as shipped, so a missing or bad one is reported as
    // a bundled-model failure and is never downloaded.
    const ModelLocation location = modelFile ? ModelLocation::bundled(*modelFile)
                                             : ModelLocationResolver::resolve(bundledResourcesFolder, modelName,
                                                                              downloadFolder);
    const bool bundled = location.kind == ModelLocation::Kind::bundled;
    auto unavailable = [bundled](const std::string& text, FailureKind failure) {
        return bundled ? SpeechEngineError::modelUnavailableBundled(text, failure)
                       : SpeechEngineError::modelUnavailableDownload(text, failure);
    };

    std::filesystem::path file = location.path;
    // For the download store, the file is named after the model inside the base folder: model
    // "base" is looked up as <folder>/ggml-base.bin.
    if (!bundled) {
        std::error_code ec;
        std::filesystem::create_directories(location.path, ec);  // a failure shows in the load below
        file = location.path / ModelLocationResolver::modelFileName(modelName);
        if (!std::filesystem::exists(file, ec)) {
            if (!downloader) throw unavailable("no model at " + file.string(), FailureKind::mediaMissing);
            try {
                downloader->download(ModelLocationResolver::modelFileName(modelName), file, stop);
            } catch (const ModelDownloadError& e) {
                checkCancelled(stop);  // a download stopped by the caller is a cancellation, not a failure
                throw unavailable(e.what(), e.failure());
            }
        }
    }
    // Every file, shipped or downloaded, passes WhisperModelFile's check before loading. A
    // reported problem counts as damage when the file exists and as absence otherwise.
    if (auto problem = WhisperModelFile::problem(file)) {
        std::error_code ec;
        throw unavailable(*problem + " (" + file.string() + ")",
                          std::filesystem::exists(file, ec) ? FailureKind::mediaDamaged : FailureKind::mediaMissing);
    }

    installLog();
    if (!loadComputeBackends()) throw unavailable("no compute backend for this processor was found", FailureKind::unexpected);
    ErrorCapture errors;
    whisper_context_params params = whisper_context_default_params();
    // Recognition stays on the CPU backend whatever the compute options say; they only set the
    // thread count.
    params.use_gpu = false;
    params.flash_attn = true;
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->context.reset(whisper_init_from_file_with_params(file.c_str(), params));
    if (!pipeline->context) {
        const std::string why = errors.trimmed();
        throw unavailable("the model could not be loaded (" + file.string() + ")" + (why.empty() ? "" : ": " + why),
                          FailureKind::mediaDamaged);
    }
    return pipeline;
}

void SpeechEngineLive::prewarm() {
    try {
        // An empty stop token cannot be cancelled, so a prewarm may download a missing model in
        // full. The loaded pipeline is dropped at once, and any error is swallowed.
        loadPipeline({});
    } catch (const std::exception&) {
    }
}

Transcript SpeechEngineLive::transcribe(const std::filesystem::path& audio, const std::string& locale,
                                        const Progress& progress, std::stop_token stop) {
    // Progress comes at fixed steps: 0.05 before loading, 0.4 after loading, 0.9 after recognition
    // and 1.0 once the segments are cleaned. A missing callback is skipped.
    auto report = [&](double value) {
        if (progress) progress(value);
    };
    report(0.05);
    checkCancelled(stop);
    const std::unique_ptr<Pipeline> pipeline = loadPipeline(stop);
    whisper_context* context = pipeline->context.get();
    report(0.4);
    checkCancelled(stop);

    const std::optional<std::string> code = speechLanguageCode(locale);
    // A requested language whisper cannot map is refused before any audio is decoded.
    if (code && whisper_lang_id(code->c_str()) < 0)
        throw SpeechRecognitionFailure("the speech model does not know the language \"" + *code + "\"");
    const std::vector<float> samples = AudioFileDecoder::decodeMono16k(audio);
    const double duration = static_cast<double>(samples.size()) / AudioFileDecoder::sampleRate;

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    const auto processors = static_cast<unsigned>(usableProcessors());
    // The spectrogram choice plays no part here; the larger of the encoder and decoder thread
    // counts runs the whole recognition.
    params.n_threads = std::max(ComputeUnits::threads(compute.encoderUnits, processors),
                                ComputeUnits::threads(compute.decoderUnits, processors));
    params.translate = false;
    params.no_timestamps = false;
    params.token_timestamps = true;
    params.print_special = false;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.language = code ? code->c_str() : "auto";
    params.detect_language = false;  // whisper's flag means "detect and stop"; "auto" detects and transcribes
    // Decoding starts at temperature 0. whisper retries a window at 0.2 higher when it fails the
    // entropy or log-probability threshold, and best_of sets how many candidates it samples then.
    params.temperature = 0.0f;
    params.temperature_inc = 0.2f;
    params.greedy.best_of = 5;
    params.suppress_blank = false;
    params.entropy_thold = 2.4f;
    params.logprob_thold = -1.0f;
    params.no_speech_thold = 0.6f;
    // A captureless lambda converts to the plain function pointer whisper polls. It reads
    // transcribe's own `stop`, which outlives whisper_full.
    params.abort_callback = [](void* user) { return static_cast<std::stop_token*>(user)->stop_requested(); };
    params.abort_callback_user_data = &stop;

    // One result per non-empty input; audio without samples gives none.
    bool haveResult = false;
    if (!samples.empty()) {
        installLog();
        ErrorCapture errors;
        const int rc = whisper_full(context, params, samples.data(), static_cast<int>(samples.size()));
        // Cancellation is checked before rc, so an aborted run ends as TranscriptionCancelled
        // rather than as a recognition failure.
        checkCancelled(stop);
        if (rc != 0) {
            const std::string why = errors.trimmed();
            throw SpeechRecognitionFailure("speech recognition failed (code " + std::to_string(rc) + ")" +
                                           (why.empty() ? "" : ": " + why));
        }
        haveResult = true;
    }
    report(0.9);
    checkCancelled(stop);
    // Empty audio ends here in emptyResult, after the 0.9 report, rather than in an empty
    // transcript.
    if (!haveResult) throw SpeechEngineError::emptyResult();

    // whisper's times are centiseconds and are not bounded by the audio: a segment can claim
    // to end at the end of its 30-s window. They are held inside the audio, and words inside
    // their segment in order.
    std::vector<TranscriptSegment> segments;
    const whisper_token eot = whisper_token_eot(context);
    const int segmentCount = whisper_full_n_segments(context);
    for (int i = 0; i < segmentCount; ++i) {
        // Centiseconds become seconds and are held in the audio: t0 2950 on 20 s of audio gives
        // 29.5 and then 20. The end is clamped to no earlier than the start.
        const double start = clampTime(whisper_full_get_segment_t0(context, i) * 0.01, 0, duration);
        const double end = clampTime(whisper_full_get_segment_t1(context, i) * 0.01, start, duration);
        TranscriptSegment segment{start, end, UnicodeText::sanitized(whisper_full_get_segment_text(context, i)),
                                  std::vector<TranscriptWord>{}};

        std::string wordBytes;
        // previousStart keeps word starts in order: each word starts no earlier than the word kept
        // before it and no later than the segment end.
        double wordStart = start, wordEnd = start, previousStart = start;
        auto flush = [&] {
            std::string text = UnicodeText::trimmed(UnicodeText::sanitized(wordBytes));
            if (!text.empty()) {
                const double s = clampTime(wordStart, previousStart, end);
                const double e = clampTime(wordEnd, s, end);
                segment.words->push_back(TranscriptWord{s, e, std::move(text)});
                previousStart = s;
            }
            wordBytes.clear();
        };
        const int tokenCount = whisper_full_n_tokens(context, i);
        for (int j = 0; j < tokenCount; ++j) {
            // Ids from eot upward are special and timestamp tokens; only text tokens form words.
            if (whisper_full_get_token_id(context, i, j) >= eot) continue;  // special and timestamp tokens
            const whisper_token_data data = whisper_full_get_token_data(context, i, j);
            const char* piece = whisper_full_get_token_text(context, i, j);
            if (!piece || !*piece) continue;
            // A leading blank opens a new word. Pieces " Hel", "lo", " world" give "Hello", timed
            // from " Hel"'s t0 to "lo"'s t1, and then "world".
            if (piece[0] == ' ' && !wordBytes.empty()) flush();
            if (wordBytes.empty()) wordStart = data.t0 * 0.01;
            wordBytes += piece;
            wordEnd = data.t1 * 0.01;
        }
        // The segment's last word is flushed here; bytes that sanitize and trim to nothing give no
        // word.
        if (!wordBytes.empty()) flush();
        segments.push_back(std::move(segment));
    }

    // Cleaning runs after word extraction, so a merged segment carries the words of both parts.
    segments = SegmentPostProcessing::process(segments);
    report(1.0);

    std::string transcriptLocale = locale;
    // With no requested language, the code whisper detected replaces the locale; when none is
    // given back, the caller's text, such as "auto", is kept.
    if (!code) {
        const int detected = whisper_full_lang_id(context);
        const char* name = detected >= 0 ? whisper_lang_str(detected) : nullptr;
        const std::string trimmed = UnicodeText::trimmed(name ? name : "");
        if (!trimmed.empty()) transcriptLocale = trimmed;
    }
    // The transcript's timestamp comes from the injected clock, formatted by IsoDate.
    return Transcript{transcriptLocale, std::move(segments), IsoDate::format(clock->now()), std::nullopt};
}

}  // namespace brivel
