// record --out FOLDER --seconds N [target] [devices] [--fps N] [--quality Q]:
// one real take through the session handle the application uses (pointer
// sampling into cursor.json, disk check, health polling), into a new package
// in FOLDER. SIGINT or SIGTERM stops it early and cleanly; SIGKILL leaves what a crash leaves (the next `recover` rebuilds it). The
// package path is the last line of standard output.

#include "Commands.h"

#include "Foundation/FileLog.h"
#include "Project/ProjectStore.h"
#include "Recorder/RecordingError.h"
#include "SessionControl/SessionHandleLive.h"

#include "Foundation/IdGenerator.h"
#include "Foundation/NumberFormat.h"
#include "Platform/ScreenCapture.h"
#include "Platform/SyntheticCameraDevice.h"
#include "Platform/V4L2CameraDevice.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <exception>
#include <future>
#include <ostream>
#include <sstream>

namespace brivel::tool {

namespace {

// Printed after every error from option parsing or target resolution, each of which exits with 2.
constexpr const char* usageText =
    "usage: brivel-tool record --out FOLDER --seconds N [--display ID | --window ID | --area X,Y,W,H]\n"
    "                          [--mic [ID]] [--system-audio] [--camera synthetic|ID] [--fps N]\n"
    "                          [--quality p720|p1080|p4k|native] [--pause AT,FOR]\n"
    "  --area takes fractions of the main display (0 to 1), origin top-left.\n"
    "  --pause pauses the take AT seconds after it went live and resumes it FOR seconds later;\n"
    "  the take still records N seconds.\n";

// Holds the raw result of parse. A window target stays only an ID, and an area target keeps
// display 0, until resolveTarget reads the capture catalogue.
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
    std::optional<std::pair<double, double>> pause;  // seconds into the take, and how long
};

// Derives from std::runtime_error, so the `catch (const std::exception&)` handlers in record
// report its message with what().
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// NumberFormat::parse returns nullopt for text it cannot read. The error then names both the
// option and the text it rejected.
double number(const std::string& text, const char* option) {
    const std::optional<double> value = NumberFormat::parse(text);
    if (!value) throw UsageError(std::string(option) + " expects a number, not \"" + text + "\"");
    return *value;
}

std::uint32_t identifier(const std::string& text, const char* option) {
    const double value = number(text, option);
    // The cast only runs once the range test has passed. A fractional value fails the round trip:
    // 3.5 casts to 3, and 3.0 != 3.5.
    if (value < 0 || value > 4294967295.0 || value != static_cast<double>(static_cast<std::uint32_t>(value)))
        throw UsageError(std::string(option) + " expects an identifier, not \"" + text + "\"");
    return static_cast<std::uint32_t>(value);
}

// A single pass over the arguments. value() consumes the following argument by advancing i. A
// repeated option overwrites the earlier one, except that a second capture target of any kind
// throws.
RecordOptions parse(const Arguments& arguments) {
    RecordOptions options;
    bool targetGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Reads the next argument as this option's value, or throws when the option is the last
        // argument.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw UsageError(option + " needs a value");
            return arguments[++i];
        };
        // Shared by --display, --window and --area, so the second of any two of them throws.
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
            // Splits on commas and parses each part, so "0,0,1" yields three parts and is rejected
            // just below.
            for (std::string part; std::getline(in, part, ',');) parts.push_back(number(part, "--area"));
            if (parts.size() != 4) throw UsageError("--area expects X,Y,W,H");
            // The display is filled in once the main display is known.
            options.target = CaptureTarget{CaptureAreaTarget{0, NormalizedRect::make(parts[0], parts[1], parts[2], parts[3])}};
        } else if (option == "--mic") {
            options.mic = true;
            // The ID is optional. A following argument that starts with "--" is left as the next
            // option, so "--mic --fps 30" sets mic and leaves micID empty.
            if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) options.micID = arguments[++i];
        } else if (option == "--system-audio") {
            options.systemAudio = true;
        } else if (option == "--camera") {
            options.camera = value();
        } else if (option == "--fps") {
            const double fps = number(value(), "--fps");
            // Only whole rates are accepted: 29.97 fails the comparison with its int cast, and 0
            // or 300 fail the range test.
            if (fps < 1 || fps > 240 || fps != static_cast<int>(fps)) throw UsageError("--fps expects 1 to 240");
            options.fps = static_cast<int>(fps);
        } else if (option == "--quality") {
            const std::string& text = value();
            // Returns nullopt for any text that is not one of the preset names, which leads to the
            // error below.
            const auto preset = fromRawValue<QualityPreset>(text);
            if (!preset) throw UsageError("--quality expects p720, p1080, p4k or native, not \"" + text + "\"");
            options.quality = *preset;
        } else if (option == "--pause") {
            std::vector<double> parts;
            std::istringstream in(value());
            for (std::string part; std::getline(in, part, ',');) parts.push_back(number(part, "--pause"));
            // Writing `!(x > 0)` rather than `x <= 0` also rejects NaN, and isfinite rejects
            // infinity.
            if (parts.size() != 2 || !(parts[0] > 0) || !(parts[1] > 0) || !std::isfinite(parts[0]) || !std::isfinite(parts[1]))
                throw UsageError("--pause expects AT,FOR, two positive numbers of seconds");
            options.pause = std::pair(parts[0], parts[1]);
        } else {
            throw UsageError("unknown option \"" + option + "\"");
        }
    }
    if (options.out.empty()) throw UsageError("--out is required");
    // The same NaN-rejecting form of the test. An infinite length would leave the deadline timer
    // below without a usable value.
    if (!(options.seconds > 0) || !std::isfinite(options.seconds)) throw UsageError("--seconds must be positive");
    // AT must fall strictly inside the take: with --seconds 10, "--pause 10,5" is rejected and
    // "--pause 9.5,5" is accepted.
    if (options.pause && options.pause->first >= options.seconds) throw UsageError("--pause must begin within the take");
    return options;
}

// Completes the targets that need the catalogue: a window's owner, an area's display.
void resolveTarget(RecordOptions& options) {
    // A display target, or no target at all, is complete already, so the capture catalogue is only
    // loaded when a window or an area needs it.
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
        // The window ID was not in the catalogue's list of windows. This becomes a usage error and
        // exit 2.
        throw UsageError("no capturable window " + std::to_string(*options.windowID));
    }
    if (catalog.displays.empty()) throw UsageError("no display to take the area from");
    // The target holds a CaptureAreaTarget here, because a window and an area cannot both be
    // given. The area is placed on the first display the catalogue lists.
    std::get<CaptureAreaTarget>(options.target->value).displayID = catalog.displays.front().displayID;
}

// "20261212-031500-1a2b3c4d.brivelproj", local time.
std::string packageName() {
    // The timestamp uses local time. It is followed by the first 8 characters of a lowercased UUID
    // and then the package extension.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string(stamp) + "-" + IdGenerator::lowercased(IdGeneratorLive().makeUuid()).substr(0, 8) +
           ProjectStore::packageExtension;
}

// Whether SIGINT or SIGTERM (both blocked by the caller) is pending; takes it.
bool stopRequested(const sigset_t& stopSet) {
    // A zero timeout makes sigtimedwait a poll that returns at once. A pending signal is consumed,
    // and it returns -1 when none is waiting.
    const timespec now{0, 0};
    const int signal = sigtimedwait(&stopSet, nullptr, &now);
    return signal == SIGINT || signal == SIGTERM;
}

}  // namespace

// The order is: block the stop signals, parse, start the camera, resolve the target, then run one
// event loop several times. Start waits for the take to go live, the take then runs until the
// deadline or a signal, and stop waits for the package. Exit 2 means a usage error, 1 a failed
// take, and 0 a saved package.
int record(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    // Blocked before any capture thread exists, so that only the check below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads created later inherit this mask. SIGINT and SIGTERM therefore stay pending instead
    // of killing the process, and stopRequested picks them up.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    av_log_set_level(AV_LOG_ERROR);  // no encoder banners between the tool's own lines

    RecordOptions options;
    try {
        options = parse(arguments);
    } catch (const std::exception& e) {
        err << "brivel-tool record: " << e.what() << "\n" << usageText;
        return 2;
    }

    // The tool's own camera hub, over the machine's cameras or the synthetic one. The camera
    // starts warming now, beside everything below, and its lease is held until the take is
    // over: the take's track finds it running.
    const bool synthetic = options.camera == "synthetic";
    // For the synthetic camera no device ID is passed on. Otherwise the --camera value is the ID,
    // or nullopt when no camera was asked for.
    const std::optional<std::string> cameraID = synthetic ? std::nullopt : options.camera;
    CameraSessionHubLive cameras(synthetic ? std::shared_ptr<CameraDeviceProvider>(std::make_shared<SyntheticCameraProvider>(
                                                 std::make_shared<SyntheticCameraDevice>()))
                                           : std::make_shared<V4L2CameraProvider>());
    std::future<std::unique_ptr<CameraLease>> warmCamera;
    // The lease stays inside the future's shared state until the future is destroyed at return. A
    // std::async future also blocks in its destructor, so even the early returns below wait for
    // the acquire to finish.
    if (options.camera) warmCamera = std::async(std::launch::async, [&] { return cameras.acquire(cameraID); });

    try {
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

    // The take runs through the application's own session handle, whose timers need an event loop.
    int argc = 1;
    char name[] = "brivel-tool";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    if (!QCoreApplication::instance()) application = std::make_unique<QCoreApplication>(argc, argv);

    SessionHandleLive::Dependencies dependencies = SessionHandleLive::liveDependencies(cameras);
    dependencies.ownApplicationId = std::nullopt;  // the tool has no windows to keep out of the picture
    // Without --system-audio, the provider reports no device, so system audio is not recorded.
    if (!options.systemAudio) dependencies.systemAudioDevice = [] { return std::optional<std::string>(); };

    try {
        std::filesystem::create_directories(options.out);
        const std::filesystem::path package = options.out / packageName();
        SessionHandleLive handle(configuration, cameraID, options.micID, std::nullopt, std::nullopt, std::nullopt, nullptr,
                                 nullptr, dependencies);
        QEventLoop loop;
        std::exception_ptr failure;
        // The same QEventLoop is run once for each phase. Here exec returns when start's callback
        // quits it, and a failure is rethrown into the handlers below, giving exit 1.
        handle.start(package, {}, [&](std::exception_ptr f) {
            failure = f;
            loop.quit();
        });
        loop.exec();
        if (failure) std::rethrow_exception(failure);
        out << "recording " << package.string() << " (" << options.fps << " fps)" << std::endl;

        bool interrupted = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        const double pausedSeconds = options.pause ? options.pause->second : 0.0;
        // The pause length is added so that the take still holds N live seconds: --seconds 10
        // --pause 3,4 ends 14 s after going live. The cap of 2e9 ms keeps the value inside int.
        deadline.start(static_cast<int>(std::min((options.seconds + pausedSeconds) * 1000.0, 2.0e9)));
        // A pause, then the resume once the pause is done.
        QTimer pauseTimer;
        pauseTimer.setSingleShot(true);
        QObject::connect(&pauseTimer, &QTimer::timeout, &loop, [&] {
            // The resume timer is armed only in pause's completion callback, so the paused time is
            // counted from when the pause has taken effect.
            handle.pause([&] {
                QTimer::singleShot(static_cast<int>(pausedSeconds * 1000.0), &loop, [&] { handle.resume([] {}); });
            });
        });
        if (options.pause) pauseTimer.start(static_cast<int>(options.pause->first * 1000.0));
        QTimer signalCheck;
        QObject::connect(&signalCheck, &QTimer::timeout, &loop, [&] {
            if (stopRequested(stopSignals)) {
                interrupted = true;
                loop.quit();
            }
        });
        // Polls every 50 ms, so a stop signal ends the loop within about that long.
        signalCheck.start(50);
        loop.exec();
        // The timers are stopped before the loop is run again for stop. Otherwise the deadline or
        // the pause could fire in the middle of stopping.
        signalCheck.stop();
        deadline.stop();
        pauseTimer.stop();

        // Read before stop, so the reported length is that of the take as it ran.
        const double recorded = handle.elapsed();
        std::optional<std::filesystem::path> finished;
        handle.stop([&](std::optional<std::filesystem::path> url, std::exception_ptr f) {
            finished = url;
            failure = f;
            loop.quit();
        });
        loop.exec();
        if (failure) std::rethrow_exception(failure);
        // The stop verdict can carry a warning while the package is still saved. It goes to `err`,
        // and the exit code stays 0.
        if (const auto verdict = handle.lastStopVerdict())
            if (const auto warning = RecordingOutcomeAggregator::warningMessage(*verdict, {}))
                err << "brivel-tool record: " << *warning << "\n";
        err << "brivel-tool record: " << (interrupted ? "stopped after " : "recorded ") << NumberFormat::fixed(recorded, 1)
            << " s\n";
        FileLog::flush();
        // The package path stays the last line of standard output, after the "recording" line
        // printed earlier.
        out << finished->string() << std::endl;
        return 0;
    } catch (const RecordingError& e) {
        err << "brivel-tool record: " << e.description() << "\n";
    } catch (const std::exception& e) {
        err << "brivel-tool record: " << e.what() << "\n";
    }
    // The log is flushed on the failure path too, so whatever the take logged before it failed
    // still reaches the file.
    FileLog::flush();
    return 1;
}

}  // namespace brivel::tool
