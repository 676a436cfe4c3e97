#pragma once
// The camera of the process, shared by the launcher's self preview, the probe
// recording and the camera track of a take. Its owner (the application's
// start-up, or the tool) makes it once and hands it to each of them; every
// lease goes before the hub.
//
// The hub runs at most one camera at a time and hands out leases on it. A
// lease keeps the camera running; the camera closes when the last lease goes,
// and nobody else stops it. A lease that asks for the camera already running
// under the same identifier gets the running session back at once, without
// reopening the device (that is how the self preview hands its camera to a
// take: it keeps its lease until the take holds one of its own). Each lease
// has two slots of its own that every frame is routed to: the sample slot
// (the whole sample, taken by the camera track) and the frame slot (the
// picture, taken by whoever shows the camera). While a take records, its
// lease holds the capture-graph lock, and the hub then refuses to switch
// devices, so nothing pulls the camera from under the recording.
//
// Threads. acquire() blocks until its turn on the hub's session queue
// ("recorder.camera.hub.session"): call it off the GUI thread. Releasing a
// lease (destroying it) never waits: the release is queued there, behind every
// earlier acquire and release, so an acquire that comes after a release of the
// same camera finds it closed and opens it again. Frames arrive on the
// device's capture thread ("recorder.camera.hub.videoData"). The slots are
// read under a lock and called after it is released, so a slot may be
// replaced at any time and a frame sees the old or the new handler.

#include "RecordingError.h"
#include "Foundation/SerialQueue.h"

#include "Platform/CameraDevice.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivel {

enum class CameraHubAuthorization { unknown, authorized, denied };

struct CaptureGraphLock {
    bool isRecording = false;
    bool operator==(const CaptureGraphLock&) const = default;
};

// The camera's file output: attached to the graph by its first configuration
// and left in place across device swaps, so that clients that write the
// camera's frames to files find it ready; the hub forgets it when it stops.
class CameraMovieOutput {};

// The running camera as clients see it; one object for the life of the hub.
class CameraCaptureSession {
public:
    std::string deviceName() const;
    std::pair<int, int> frameSize() const;

private:
    friend class CameraSessionHubLive;
    mutable std::mutex mutex;  // guards the fields below
    std::string name;
    std::pair<int, int> size{0, 0};
};

class CameraLease;

class CameraSessionHub {
public:
    using FrameHandler = std::function<void(const SharedVideoFrame&)>;
    using SampleBufferHandler = std::function<void(const MediaSample&)>;

    virtual ~CameraSessionHub() = default;

    virtual bool isRunning() const = 0;
    virtual CameraHubAuthorization authorization() const = 0;
    // The session while the hub runs, else none.
    virtual std::shared_ptr<CameraCaptureSession> captureSession() const = 0;

    // A lease on the camera `deviceID` names (none: the default camera), which runs from now
    // on, reused when it already runs under that identifier; none when the camera cannot be
    // used. Blocks until the hub's session queue has run it.
    virtual std::unique_ptr<CameraLease> acquire(const std::optional<std::string>& deviceID) = 0;
};

class CameraSessionHubLive;

// One client's hold on the hub's camera. Its slots and its graph lock belong
// to the lease: emptying them, or releasing the lease, changes nothing of
// another client's. Any thread; one at a time.
class CameraLease {
public:
    ~CameraLease();  // releases the camera, without waiting; unlocks the graph when it holds it
    CameraLease(const CameraLease&) = delete;
    CameraLease& operator=(const CameraLease&) = delete;

    // The running session this lease was given.
    const std::shared_ptr<CameraCaptureSession>& session() const { return running; }

    void setFrameHandler(CameraSessionHub::FrameHandler handler);
    void setSampleBufferHandler(CameraSessionHub::SampleBufferHandler handler);

    // While a lease holds the lock the hub switches to no other camera.
    void lockGraphForRecording();
    void unlockGraphForRecording();

private:
    friend class CameraSessionHubLive;
    struct Slots {  // guarded by the hub's slot lock
        CameraSessionHub::FrameHandler onFrame;
        CameraSessionHub::SampleBufferHandler onSampleBuffer;
    };
    CameraLease(CameraSessionHubLive& hub, std::shared_ptr<CameraCaptureSession> running);

    CameraSessionHubLive& hub;
    const std::shared_ptr<CameraCaptureSession> running;
    const std::shared_ptr<Slots> ownSlots = std::make_shared<Slots>();
    bool locksGraph = false;
};

class CameraSessionHubLive final : public CameraSessionHub {
public:
    using Log = std::function<void(std::string_view)>;

    // A hub over the cameras `devices` resolves, logging through `log`
    // (the file log when empty).
    explicit CameraSessionHubLive(std::shared_ptr<CameraDeviceProvider> devices, Log log = {});
    ~CameraSessionHubLive() override;  // runs the releases under way, then closes the camera

    bool isRunning() const override;
    CameraHubAuthorization authorization() const override;
    std::shared_ptr<CameraCaptureSession> captureSession() const override;
    std::unique_ptr<CameraLease> acquire(const std::optional<std::string>& deviceID) override;

    // The movie output the configuration attached; none (logged) while the hub
    // is stopped or never attached one. Changes nothing.
    std::shared_ptr<CameraMovieOutput> attachMovieOutput();
    // The movie output stays attached for reuse: only logs.
    void detachMovieOutput();

    CaptureGraphLock graphLock() const;
    // How many acquires did not reuse the running session.
    std::int64_t startGeneration() const;
    // The leases out now.
    int leaseCount() const;

private:
    friend class CameraLease;
    // Session queue.
    bool ensureRunning(const std::optional<std::string>& deviceID);
    void reconfigure(const std::shared_ptr<CameraDevice>& device, const std::optional<std::string>& deviceID);
    void close();
    // Any thread.
    void release(const CameraLease& lease);
    void setGraphLock(CameraLease& lease, bool locked);
    void route(MediaSample sample);  // capture thread

    const std::shared_ptr<CameraDeviceProvider> devices;
    const Log log;
    const std::shared_ptr<CameraCaptureSession> session = std::make_shared<CameraCaptureSession>();

    mutable std::mutex stateLock;  // guards the fields below
    bool running = false;
    CameraHubAuthorization lastAuthorization = CameraHubAuthorization::unknown;
    std::optional<std::string> currentDeviceID;
    std::shared_ptr<CameraDevice> currentDevice;
    std::shared_ptr<CameraMovieOutput> movieOutput;
    int leases = 0;         // changed on the session queue only
    int graphLocks = 0;     // leases that hold the capture-graph lock
    std::int64_t generation = 0;

    mutable std::mutex slotLock;  // guards the leases' slots and this list
    std::vector<std::shared_ptr<CameraLease::Slots>> leaseSlots;

    SerialQueue sessionQueue{"recorder.camera.hub.session"};  // last: drained before the fields above go
};

}  // namespace brivel
