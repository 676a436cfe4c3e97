#pragma once
// The one camera of the process, shared by the launcher's self preview and
// the camera track of a take.
//
// The hub runs at most one camera at a time and routes each of its frames to
// two slots: the sample slot (the whole sample, taken by the camera track) and
// the frame slot (the picture, taken by whoever shows the camera). A take
// that asks for the camera the preview already runs gets the running session
// back at once, without reopening the device. While a take records it holds
// the capture-graph lock, and the hub then refuses to switch devices or stop,
// so nothing pulls the camera from under the recording.
//
// A client that knows it will want the camera soon (a take about to start)
// warms it: warmStart() opens and starts the camera in the background, so that
// the later ensureRunning() for the same camera finds it running.
//
// Threads. Operations may come from any thread and run one at a time; device
// changes run on the hub's session queue ("recorder.camera.hub.session");
// frames arrive on the device's capture thread ("recorder.camera.hub.videoData");
// warm starts run on "recorder.camera.hub.warmStart".
// The slots are read under a lock and called after it is released, so a slot
// may be replaced at any time and a frame sees the old or the new handler.

#include "RecordingError.h"
#include "Foundation/SerialQueue.h"

#include "Platform/CameraDevice.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

class CameraSessionHub {
public:
    using FrameHandler = std::function<void(const SharedVideoFrame&)>;
    using SampleBufferHandler = std::function<void(const MediaSample&)>;

    virtual ~CameraSessionHub() = default;

    virtual bool isRunning() const = 0;
    virtual CameraHubAuthorization authorization() const = 0;
    // The session while the hub runs, else none.
    virtual std::shared_ptr<CameraCaptureSession> captureSession() const = 0;

    virtual void setFrameHandler(FrameHandler handler) = 0;
    virtual void setSampleBufferHandler(SampleBufferHandler handler) = 0;

    // The running session for the camera (none: the default camera), reusing it
    // when it already runs that identifier; none when the camera cannot be used.
    virtual std::shared_ptr<CameraCaptureSession> ensureRunning(const std::optional<std::string>& deviceID) = 0;
    // Stops the camera and empties both slots, unless a recording holds the graph.
    virtual void stop() = 0;

    virtual void lockGraphForRecording() = 0;
    virtual void unlockGraphForRecording() = 0;
};

class CameraSessionHubLive final : public CameraSessionHub {
public:
    using Log = std::function<void(std::string_view)>;

    // A hub over the cameras `devices` resolves, logging through `log`
    // (the file log when empty).
    explicit CameraSessionHubLive(std::shared_ptr<CameraDeviceProvider> devices, Log log = {});
    ~CameraSessionHubLive() override;

    bool isRunning() const override;
    CameraHubAuthorization authorization() const override;
    std::shared_ptr<CameraCaptureSession> captureSession() const override;
    void setFrameHandler(FrameHandler handler) override;
    void setSampleBufferHandler(SampleBufferHandler handler) override;
    FrameHandler frameHandler() const;
    SampleBufferHandler sampleBufferHandler() const;

    std::shared_ptr<CameraCaptureSession> ensureRunning(const std::optional<std::string>& deviceID) override;
    void stop() override;
    void lockGraphForRecording() override;
    void unlockGraphForRecording() override;

    // Runs ensureRunning(deviceID) in the background and ignores its answer.
    void warmStart(const std::optional<std::string>& deviceID);
    // The movie output the configuration attached; none (logged) while the hub
    // is stopped or never attached one. Changes nothing.
    std::shared_ptr<CameraMovieOutput> attachMovieOutput();
    // The movie output stays attached for reuse: only logs.
    void detachMovieOutput();

    CaptureGraphLock graphLock() const;
    // How many ensureRunning() calls did not reuse the running session.
    std::int64_t startGeneration() const;

private:
    void reconfigure(const std::shared_ptr<CameraDevice>& device, const std::optional<std::string>& deviceID);
    void route(MediaSample sample);  // capture thread

    const std::shared_ptr<CameraDeviceProvider> devices;
    const Log log;
    const std::shared_ptr<CameraCaptureSession> session = std::make_shared<CameraCaptureSession>();

    std::mutex operationLock;  // one operation at a time; taken before stateLock

    mutable std::mutex stateLock;  // guards the fields below
    bool running = false;
    CameraHubAuthorization lastAuthorization = CameraHubAuthorization::unknown;
    std::optional<std::string> currentDeviceID;
    std::shared_ptr<CameraDevice> currentDevice;
    std::shared_ptr<CameraMovieOutput> movieOutput;
    CaptureGraphLock lock;
    std::int64_t generation = 0;

    mutable std::mutex slotLock;  // guards both slots
    FrameHandler onFrame;
    SampleBufferHandler onSampleBuffer;

    SerialQueue sessionQueue{"recorder.camera.hub.session"};
    SerialQueue warmQueue{"recorder.camera.hub.warmStart"};  // after sessionQueue: drained before it goes
};

}  // namespace brivel
