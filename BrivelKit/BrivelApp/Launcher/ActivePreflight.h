#pragma once
// The live check before a take: a short probe recording with the take's own
// configuration and devices into a throw-away package, watched through the
// session's health snapshots until every expected track has delivered samples
// or the time-out passes, then judged track by track. The probe's tracks count
// their samples and write none of them: no encoder opens for a probe.
//
// The probe folder ".Brivel-Preflight-<UUID>" (holding "probe.brivelproj") is
// made inside the given destination, or in the system's temporary folder, by
// the session handle's start, which makes its package with every missing
// folder on the handle's own worker, and removed on every path. The probe never fails: whatever goes wrong ends in
// the report. The report comes as soon as the verdict is known; the probe's
// take is cancelled and its folder removed after it (a take started meanwhile
// shares the camera with it until the probe's lease goes: CameraSessionHub).
//
// Threads. Started and finished on the main thread; the session handle runs as
// it always does, the folder is removed on a worker, and the snapshots are
// polled every 100 ms on the main thread. A probe waits for the main thread
// twice only: at its start and at its verdict, which on a busy machine can each
// take a while.

#include "PreflightStatus.h"

#include "SessionControl/SessionHandle.h"

#include "Recorder/CaptureHealth.h"
#include "Recorder/CaptureTarget.h"
#include "Recorder/RecordingConfiguration.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brivel {

class CameraSessionHub;

using ActivePreflightStatus = PreflightStatus;

struct ActivePreflightItem {
    CaptureTrack track = CaptureTrack::screen;
    ActivePreflightStatus status = ActivePreflightStatus::blocked;
    std::int64_t sampleCount = 0;
    std::optional<std::string> diagnosticDetail;
    bool operator==(const ActivePreflightItem&) const = default;
};

// Why the probe could not record at all.
struct ActivePreflightFailure {
    struct Startup {
        bool operator==(const Startup&) const = default;
    };
    std::variant<Startup, CaptureDiskEstimate, CaptureTargetError> value;

    static ActivePreflightFailure startup() { return {Startup{}}; }
    static ActivePreflightFailure diskSpace(CaptureDiskEstimate estimate) { return {std::move(estimate)}; }
    static ActivePreflightFailure captureSource(CaptureTargetError error) { return {std::move(error)}; }
    const CaptureDiskEstimate* diskEstimate() const { return std::get_if<CaptureDiskEstimate>(&value); }
    const CaptureTargetError* captureTargetError() const { return std::get_if<CaptureTargetError>(&value); }
    bool operator==(const ActivePreflightFailure&) const = default;
};

struct ActivePreflightReport {
    std::vector<ActivePreflightItem> items;
    std::optional<ActivePreflightFailure> startupFailure;

    // No start-up failure and no blocked track; warnings never stop a take.
    bool canRecord() const;
    bool operator==(const ActivePreflightReport&) const = default;
};

struct ActivePreflightEvaluator {
    // The tracks a take of `configuration` must deliver, in report order.
    static std::vector<CaptureTrack> expectedTracks(const RecordingConfiguration& configuration);
    static ActivePreflightReport evaluate(const std::vector<CaptureTrack>& expectedTracks,
                                          const std::optional<CaptureHealthSnapshot>& snapshot,
                                          const std::optional<ActivePreflightFailure>& startFailure);
};

// One probe recording; made by run() and alive until it has reported.
class ActiveRecordingPreflightLive : public QObject {
    Q_OBJECT
public:
    using HandleFactory = std::function<std::shared_ptr<SessionHandle>(
        const RecordingConfiguration&, const std::optional<std::string>& cameraID, const std::optional<std::string>& micID)>;
    using Done = std::function<void(ActivePreflightReport)>;

    // Every field is required (the composition root's makeLiveActivePreflightDependencies).
    struct Dependencies {
        HandleFactory makeHandle;
        std::function<std::string()> newUuid;
        std::function<void(std::string_view)> log;
        std::function<std::filesystem::path()> temporaryFolder;
        int pollIntervalMs = 100;
        // The names of the fields left empty.
        std::vector<const char*> unset() const;
    };

    // Starts the probe; `done` runs once on the main thread with the report. The returned
    // probe can be cancelled; a cancelled probe reports no items and a start-up failure.
    static std::shared_ptr<ActiveRecordingPreflightLive> run(const RecordingConfiguration& configuration,
                                                             const std::optional<std::string>& cameraID,
                                                             const std::optional<std::string>& micID,
                                                             const std::optional<std::filesystem::path>& destination,
                                                             double timeout, Done done, Dependencies dependencies);

    // How often the probe's session handle reports its health: as often as the probe looks,
    // so that the probe ends within a poll of the moment every track has delivered.
    static constexpr int handleHealthIntervalMs = 100;
    // Live session handles for probes, on `cameras`. The probe
    // asks whether each track delivers, not for a take: its tracks write nothing, so no encoder
    // opens and no picture waits for one, and its package's documents are not flushed to disk.
    static HandleFactory liveHandles(CameraSessionHub* cameras);

    void cancel();
    const std::filesystem::path& probeFolder() const { return folder; }
    // A line "ActivePreflight: completed screen=ready/samples:12,…".
    static std::string completionLine(const ActivePreflightReport& report);

private:
    ActiveRecordingPreflightLive(Dependencies dependencies, Done done);
    void begin(const RecordingConfiguration& configuration, const std::optional<std::string>& cameraID,
               const std::optional<std::string>& micID, const std::optional<std::filesystem::path>& destination);
    void started(SessionHandle::Failure failure);
    void poll();
    void fail(std::exception_ptr failure);
    // Reports, then cancels the handle and removes the folder once the cancel has ended.
    void finish(ActivePreflightReport report, std::optional<std::string> logLine);

    Dependencies dependencies;
    Done done;
    std::shared_ptr<ActiveRecordingPreflightLive> self;  // keeps the probe alive until its folder is gone
    std::vector<CaptureTrack> expected;
    std::filesystem::path folder;
    std::shared_ptr<SessionHandle> handle;
    std::optional<CaptureHealthSnapshot> latest;
    double timeout = 4.0;
    qint64 deadlineMs = 0;
    bool cancelled = false;
    bool finishing = false;
    bool screenTake = true;
    QElapsedTimer clock;  // from the probe's start
    QTimer pollTimer;
};

}  // namespace brivel
