// record --out FOLDER --seconds N [target] [devices] [--fps N] [--quality Q]:
// one real take through the recording session with the live track recorders,
// into a new package in FOLDER. SIGINT or SIGTERM stops it early and cleanly;
// SIGKILL leaves what a crash leaves (the next `recover` rebuilds it). The
// package path is the last line of standard output.

#include "Commands.h"

#include "Recorder/CameraTrackRecorderLive.h"
#include "Recorder/FileLog.h"
#include "Recorder/MicTrackRecorderLive.h"
#include "Recorder/RecordingSession.h"
#include "Recorder/ScreenTrackRecorderLive.h"

#include "EditModel/IdGenerator.h"
#include "EditModel/NumberFormat.h"
#include "Platform/ScreenCapture.h"
#include "Platform/SyntheticCameraDevice.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <exception>
#include <ostream>
#include <sstream>

namespace brivel::tool {

namespace {

constexpr const char* usageText =
    "usage: brivel-tool record --out FOLDER --seconds N [--display ID | --window ID | --area X,Y,W,H]\n"
    "                          [--mic [ID]] [--system-audio] [--camera synthetic|ID] [--fps N]\n"
    "                          [--quality p720|p1080|p4k|native]\n"
    "  --area takes fractions of the main display (0 to 1), origin top-left.\n";

struct RecordOptions {
    std::filesystem::path out;
    double seconds = 0;
    std::optional<CaptureTarget> target;
    std::optional<std::uint32_t> windowID;  // resolved to a target once the catalogue is read
    bool mic = false;
    std::optional<std::string> micID;
    bool systemAudio = false;
    std::optional<std::string> camera;  // "synthetic" or a device id
    int fps = 30;
    QualityPreset quality = QualityPreset::p1080;
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

double number(const std::string& text, const char* option) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    if (!(in >> value) || !in.eof()) throw UsageError(std::string(option) + " expects a number, not \"" + text + "\"");
    return value;
}

std::uint32_t identifier(const std::string& text, const char* option) {
    const double value = number(text, option);
    if (value < 0 || value > 4294967295.0 || value != static_cast<double>(static_cast<std::uint32_t>(value)))
        throw UsageError(std::string(option) + " expects an identifier, not \"" + text + "\"");
    return static_cast<std::uint32_t>(value);
}

RecordOptions parse(const Arguments& arguments) {
    RecordOptions options;
    bool targetGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw UsageError(option + " needs a value");
            return arguments[++i];
        };
        const auto oneTarget = [&] {
            if (targetGiven) throw UsageError("give at most one of --display, --window and --area");
            targetGiven = true;
        };
        if (option == "--out") {
            options.out = value();
        } else if (option == "--seconds") {
            options.seconds = number(value(), "--seconds");
        } else if (option == "--display") {
            oneTarget();
            options.target = CaptureTarget{CaptureDisplayTarget{identifier(value(), "--display"), std::nullopt}};
        } else if (option == "--window") {
            oneTarget();
            options.windowID = identifier(value(), "--window");
        } else if (option == "--area") {
            oneTarget();
            std::vector<double> parts;
            std::istringstream in(value());
            for (std::string part; std::getline(in, part, ',');) parts.push_back(number(part, "--area"));
            if (parts.size() != 4) throw UsageError("--area expects X,Y,W,H");
            // The display is filled in once the main display is known.
            options.target = CaptureTarget{CaptureAreaTarget{0, NormalizedRect::make(parts[0], parts[1], parts[2], parts[3])}};
        } else if (option == "--mic") {
            options.mic = true;
            if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) options.micID = arguments[++i];
        } else if (option == "--system-audio") {
            options.systemAudio = true;
        } else if (option == "--camera") {
            options.camera = value();
        } else if (option == "--fps") {
            const double fps = number(value(), "--fps");
            if (fps < 1 || fps > 240 || fps != static_cast<int>(fps)) throw UsageError("--fps expects 1 to 240");
            options.fps = static_cast<int>(fps);
        } else if (option == "--quality") {
            const std::string& text = value();
            const auto preset = fromRawValue<QualityPreset>(text);
            if (!preset) throw UsageError("--quality expects p720, p1080, p4k or native, not \"" + text + "\"");
            options.quality = *preset;
        } else {
            throw UsageError("unknown option \"" + option + "\"");
        }
    }
    if (options.out.empty()) throw UsageError("--out is required");
    if (!(options.seconds > 0) || !std::isfinite(options.seconds)) throw UsageError("--seconds must be positive");
    return options;
}

// Completes the targets that need the catalogue: a window's owner, an area's display.
void resolveTarget(RecordOptions& options) {
    if (!options.windowID && !(options.target && options.target->kind() == CaptureTargetKind::area)) return;
    ScreenContentSourceLive content;
    const CaptureSourceCatalog catalog = CaptureSourceCatalog::loadFromSystem(content);
    if (options.windowID) {
        for (const CaptureWindowSource& window : catalog.windows) {
            if (window.windowID == *options.windowID) {
                options.target = CaptureTarget{CaptureWindowTarget{window.windowID, window.owningApplicationBundleIdentifier,
                                                                   window.title}};
                return;
            }
        }
        throw UsageError("no capturable window " + std::to_string(*options.windowID));
    }
    if (catalog.displays.empty()) throw UsageError("no display to take the area from");
    std::get<CaptureAreaTarget>(options.target->value).displayID = catalog.displays.front().displayID;
}

// "20261212-031500-1a2b3c4d.brivelproj", local time.
std::string packageName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string(stamp) + "-" + IdGenerator::lowercased(IdGeneratorLive().makeUuid()).substr(0, 8) +
           ProjectStore::packageExtension;
}

// Waits until `seconds` have passed or SIGINT/SIGTERM arrives (both blocked by the caller).
bool waitForStop(const sigset_t& stopSet, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec timeout{static_cast<time_t>(nanos / 1000000000), static_cast<long>(nanos % 1000000000)};
        const int signal = sigtimedwait(&stopSet, nullptr, &timeout);
        if (signal == SIGINT || signal == SIGTERM) return true;
        if (signal < 0 && errno != EAGAIN && errno != EINTR) return false;
    }
}

}  // namespace

int record(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    // Blocked before any capture thread exists, so that only the wait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    av_log_set_level(AV_LOG_ERROR);  // no encoder banners between the tool's own lines

    RecordOptions options;
    try {
        options = parse(arguments);
        resolveTarget(options);
    } catch (const std::exception& e) {
        err << "brivel-tool record: " << e.what() << "\n" << usageText;
        return 2;
    }

    RecordingConfiguration configuration;
    configuration.mode = RecordingMode::screen;
    configuration.preset = options.quality;
    configuration.fps = options.fps;
    configuration.captureCamera = options.camera.has_value();
    configuration.captureMic = options.mic;
    configuration.captureTarget = options.target;

    std::unique_ptr<CameraSessionHubLive> syntheticHub;
    try {
        const auto sources = std::make_shared<ScreenCaptureSourceFactory>(options.target, configuration.capturePrivacyPolicy,
                                                                          std::nullopt);
        const LiveCaptureSource source = sources->resolve();
        const Dimensions dimensions =
            configuration.dimensions(source.widthInPoints, source.heightInPoints, source.backingScaleFactor);

        RecordingTracks tracks;
        ScreenTrackRecorderLive::Dependencies screenDependencies;
        if (!options.systemAudio) screenDependencies.systemAudioDevice = [] { return std::optional<std::string>(); };
        tracks.screen = std::make_shared<ScreenTrackRecorderLive>(sources, configuration, dimensions, screenDependencies);
        if (options.camera) {
            CameraTrackRecorderLive::Dependencies cameraDependencies;
            std::optional<std::string> cameraID = *options.camera;
            if (*options.camera == "synthetic") {
                syntheticHub = std::make_unique<CameraSessionHubLive>(
                    std::make_shared<SyntheticCameraProvider>(std::make_shared<SyntheticCameraDevice>()));
                cameraDependencies.hub = syntheticHub.get();
                cameraID = std::nullopt;
            }
            tracks.camera = std::make_shared<CameraTrackRecorderLive>(cameraID, RecordingTrack::camera,
                                                                      CaptureTrack::camera, cameraDependencies);
        }
        if (options.mic) tracks.mic = std::make_shared<MicTrackRecorderLive>(options.micID);

        std::filesystem::create_directories(options.out);
        const std::filesystem::path package = options.out / packageName();
        RecordingSession session(ProjectStore(), tracks, configuration, std::nullopt, std::nullopt);
        session.start(package, dimensions);
        out << "recording " << package.string() << " (" << dimensions.width << "x" << dimensions.height << ", "
            << options.fps << " fps)" << std::endl;
        const bool interrupted = waitForStop(stopSignals, options.seconds);
        const std::filesystem::path finished = session.stop();
        if (const auto warning = session.lastStopWarning()) err << "brivel-tool record: " << *warning << "\n";
        err << "brivel-tool record: " << (interrupted ? "stopped after " : "recorded ")
            << NumberFormat::fixed(session.elapsed(), 1) << " s\n";
        FileLog::flush();
        out << finished.string() << std::endl;
        return 0;
    } catch (const RecordingError& e) {
        err << "brivel-tool record: " << e.description() << "\n";
    } catch (const std::exception& e) {
        err << "brivel-tool record: " << e.what() << "\n";
    }
    FileLog::flush();
    return 1;
}

}  // namespace brivel::tool
