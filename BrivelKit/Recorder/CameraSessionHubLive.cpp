#include "CameraSessionHub.h"

#include "Foundation/FileLog.h"
#include "HostClock.h"

#include "Foundation/NumberFormat.h"

namespace brivel {

namespace {

std::string milliseconds(double seconds) { return NumberFormat::fixed(seconds * 1000.0, 0); }

}  // namespace

std::string CameraCaptureSession::deviceName() const {
    std::lock_guard guard(mutex);
    return name;
}

std::pair<int, int> CameraCaptureSession::frameSize() const {
    std::lock_guard guard(mutex);
    return size;
}

CameraSessionHubLive::CameraSessionHubLive(std::shared_ptr<CameraDeviceProvider> devices, Log log)
    : devices(std::move(devices)), log(log ? std::move(log) : Log([](std::string_view m) { FileLog::log(m); })) {}

CameraSessionHubLive::~CameraSessionHubLive() {
    warmQueue.sync([] {});  // a warm start under way ends first
    std::shared_ptr<CameraDevice> device;
    {
        std::lock_guard guard(stateLock);
        device = std::move(currentDevice);
    }
    if (device) sessionQueue.sync([&] { device->stop(); });
}

bool CameraSessionHubLive::isRunning() const {
    std::lock_guard guard(stateLock);
    return running;
}

CameraHubAuthorization CameraSessionHubLive::authorization() const {
    std::lock_guard guard(stateLock);
    return lastAuthorization;
}

std::shared_ptr<CameraCaptureSession> CameraSessionHubLive::captureSession() const {
    std::lock_guard guard(stateLock);
    return running ? session : nullptr;
}

CaptureGraphLock CameraSessionHubLive::graphLock() const {
    std::lock_guard guard(stateLock);
    return lock;
}

std::int64_t CameraSessionHubLive::startGeneration() const {
    std::lock_guard guard(stateLock);
    return generation;
}

void CameraSessionHubLive::setFrameHandler(FrameHandler handler) {
    FrameHandler old;
    std::lock_guard guard(slotLock);
    old = std::exchange(onFrame, std::move(handler));
}

void CameraSessionHubLive::setSampleBufferHandler(SampleBufferHandler handler) {
    SampleBufferHandler old;
    std::lock_guard guard(slotLock);
    old = std::exchange(onSampleBuffer, std::move(handler));
}

CameraSessionHub::FrameHandler CameraSessionHubLive::frameHandler() const {
    std::lock_guard guard(slotLock);
    return onFrame;
}

CameraSessionHub::SampleBufferHandler CameraSessionHubLive::sampleBufferHandler() const {
    std::lock_guard guard(slotLock);
    return onSampleBuffer;
}

void CameraSessionHubLive::route(MediaSample sample) {
    SampleBufferHandler sampleHandler;
    FrameHandler frameHandler;
    {
        std::lock_guard guard(slotLock);
        sampleHandler = onSampleBuffer;
        frameHandler = onFrame;
    }
    if (sampleHandler) sampleHandler(sample);
    if (sample.video && frameHandler) frameHandler(sample.video);
}

std::shared_ptr<CameraCaptureSession> CameraSessionHubLive::ensureRunning(const std::optional<std::string>& deviceID) {
    std::lock_guard operation(operationLock);
    {
        std::lock_guard guard(stateLock);
        if (running && currentDeviceID == deviceID) return session;
        ++generation;
    }
    const std::shared_ptr<CameraDevice> device = devices->device(deviceID);
    if (!device) {
        log("CameraSessionHubLive.ensureRunning: no camera device resolved for id=" + deviceID.value_or("default"));
        return nullptr;
    }
    const double started = HostClock::now();
    try {
        reconfigure(device, deviceID);
    } catch (const CameraDeviceError& e) {
        if (e.kind == CameraDeviceError::Kind::accessDenied) {
            std::lock_guard guard(stateLock);
            lastAuthorization = CameraHubAuthorization::denied;
            return nullptr;
        }
        log("CameraSessionHubLive.ensureRunning: failed to configure device: " + e.message);
        return nullptr;
    } catch (const RecordingError& e) {
        log("CameraSessionHubLive.ensureRunning: failed to configure device: " + e.text());
        return nullptr;
    } catch (const std::exception& e) {
        log(std::string("CameraSessionHubLive.ensureRunning: failed to configure device: ") + e.what());
        return nullptr;
    }
    bool warm;
    {
        std::lock_guard guard(stateLock);
        warm = currentDeviceID == deviceID;
    }
    log("CameraSessionHubLive.ensureRunning: session ready in " + milliseconds(HostClock::now() - started) +
        "ms (device=" + device->name() + ", reused=" + (warm ? "warm" : "cold") + ")");
    return session;
}

void CameraSessionHubLive::reconfigure(const std::shared_ptr<CameraDevice>& device,
                                       const std::optional<std::string>& deviceID) {
    std::shared_ptr<CameraDevice> previous;
    {
        std::lock_guard guard(stateLock);
        if (lock.isRecording) {
            log("CameraSessionHubLive.reconfigure: REFUSED — capture graph is locked for an in-progress recording");
            throw RecordingError::deviceUnavailable("camera: session graph locked (recording in progress)");
        }
        previous = currentDevice;
    }
    // The movie output of an earlier configuration stays attached; the first one attaches a new one.
    std::shared_ptr<CameraMovieOutput> output;
    {
        std::lock_guard guard(stateLock);
        output = movieOutput;
    }
    if (!output) output = std::make_shared<CameraMovieOutput>();

    struct Timing {
        double t0 = 0, t1 = 0, t2 = 0, t3 = 0;
        std::optional<CameraFormat> selected;
    };
    const Timing timing = sessionQueue.sync([&] {
        Timing t;
        t.t0 = HostClock::now();
        // The same camera under another identifier is reopened, not opened twice.
        if (previous == device) device->stop();
        device->open();  // a failure changes nothing
        {
            std::lock_guard guard(stateLock);
            lastAuthorization = CameraHubAuthorization::authorized;
            currentDevice = device;
            currentDeviceID = deviceID;
            running = true;
            movieOutput = output;
        }
        // The largest format that can run at 30 frames per second; the earliest of equal ones.
        std::optional<CameraFormat> best;
        for (const CameraFormat& f : device->formats()) {
            if (!(f.minFrameRate <= 30 && f.maxFrameRate >= 30)) continue;
            const auto area = static_cast<std::int64_t>(f.width) * f.height;
            if (!best || area > static_cast<std::int64_t>(best->width) * best->height) best = f;
        }
        if (best && device->setActiveFormat(*best)) t.selected = best;
        t.t1 = HostClock::now();
        if (previous && previous != device) previous->stop();
        t.t2 = HostClock::now();
        {
            std::lock_guard guard(session->mutex);
            session->name = device->name();
            session->size = device->activeSize();
        }
        device->start([this](MediaSample sample) { route(std::move(sample)); });
        t.t3 = HostClock::now();
        return t;
    });
    if (timing.selected) {
        log("CameraSessionHubLive.reconfigure: selected native format " + std::to_string(timing.selected->width) + "x" +
            std::to_string(timing.selected->height) + "@30");
    }
    log("CameraSessionHubLive.reconfigure: addInput+addOutputs=" + milliseconds(timing.t1 - timing.t0) +
        "ms commitConfiguration=" + milliseconds(timing.t2 - timing.t1) +
        "ms startRunning=" + milliseconds(timing.t3 - timing.t2) +
        "ms movieOutputAttachedNow=true");  // attaching our output cannot fail
}

void CameraSessionHubLive::stop() {
    std::lock_guard operation(operationLock);
    std::shared_ptr<CameraDevice> device;
    {
        std::lock_guard guard(stateLock);
        if (!running) return;
        if (lock.isRecording) {
            log("CameraSessionHubLive.stop: REFUSED — capture graph is locked for an in-progress recording");
            return;
        }
        running = false;
        currentDeviceID.reset();
        movieOutput.reset();
        device = std::move(currentDevice);
    }
    setFrameHandler(nullptr);
    setSampleBufferHandler(nullptr);
    if (device) sessionQueue.sync([&] { device->stop(); });
}

void CameraSessionHubLive::warmStart(const std::optional<std::string>& deviceID) {
    warmQueue.async([this, deviceID] { ensureRunning(deviceID); });
}

std::shared_ptr<CameraMovieOutput> CameraSessionHubLive::attachMovieOutput() {
    std::shared_ptr<CameraMovieOutput> output;
    bool isRunning;
    {
        std::lock_guard guard(stateLock);
        isRunning = running;
        output = movieOutput;
    }
    if (!isRunning) {
        log("CameraSessionHubLive.attachMovieOutput: session not running, cannot attach");
        return nullptr;
    }
    if (!output) log("CameraSessionHubLive.attachMovieOutput: no pre-attached movie output (session never configured?)");
    return output;
}

void CameraSessionHubLive::detachMovieOutput() {
    log("CameraSessionHubLive.detachMovieOutput: no-op (movie output stays attached for reuse)");
}

void CameraSessionHubLive::lockGraphForRecording() {
    {
        std::lock_guard guard(stateLock);
        lock.isRecording = true;
    }
    log("CameraSessionHubLive.lockGraphForRecording: capture graph locked");
}

void CameraSessionHubLive::unlockGraphForRecording() {
    {
        std::lock_guard guard(stateLock);
        lock.isRecording = false;
    }
    log("CameraSessionHubLive.unlockGraphForRecording: capture graph unlocked");
}

}  // namespace brivel
