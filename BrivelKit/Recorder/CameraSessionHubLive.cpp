/*
 * Implements the hub: acquire runs on the session queue, where ensureRunning either reuses the
 * running device or has reconfigure open, format and start a new one, and the new lease's slots
 * join leaseSlots. On every captured sample, route copies the registered handlers and calls them.
 * A release drops the lease's slots at once and queues the lease count's decrement, so the camera
 * closes on the queue when the count reaches zero. stateLock guards the running state, counters
 * and current device, the session's own mutex guards its name and size, and devices are stopped
 * with no lock held.
 */
#include "CameraSessionHub.h"

#include "Foundation/FileLog.h"
#include "HostClock.h"

#include "Foundation/NumberFormat.h"

namespace brivel {

namespace {

// Seconds times a thousand with no decimals, for the timing logs.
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

CameraLease::CameraLease(CameraSessionHubLive& hub, std::shared_ptr<CameraCaptureSession> running)
    : hub(hub), running(std::move(running)) {}

// The graph is unlocked before the release so that graphLocks drops now, not when the queued
// release runs; the release takes the slots out of routing before returning.
CameraLease::~CameraLease() {
    if (locksGraph) unlockGraphForRecording();
    hub.release(*this);
}

// `old` is declared before the guard, so it is destroyed after the guard: the replaced handler,
// and whatever it captured, is destroyed after slotLock is released.
void CameraLease::setFrameHandler(CameraSessionHub::FrameHandler handler) {
    CameraSessionHub::FrameHandler old;
    std::lock_guard guard(hub.slotLock);
    old = std::exchange(ownSlots->onFrame, std::move(handler));
}

void CameraLease::setSampleBufferHandler(CameraSessionHub::SampleBufferHandler handler) {
    CameraSessionHub::SampleBufferHandler old;
    std::lock_guard guard(hub.slotLock);
    old = std::exchange(ownSlots->onSampleBuffer, std::move(handler));
}

void CameraLease::lockGraphForRecording() { hub.setGraphLock(*this, true); }

void CameraLease::unlockGraphForRecording() { hub.setGraphLock(*this, false); }

// An empty `log` falls back to FileLog.
CameraSessionHubLive::CameraSessionHubLive(std::shared_ptr<CameraDeviceProvider> devices, Log log)
    : devices(std::move(devices)), log(log ? std::move(log) : Log([](std::string_view m) { FileLog::log(m); })) {}

// sync first runs every release already queued, then closes; leases still out are only logged.
CameraSessionHubLive::~CameraSessionHubLive() {
    sessionQueue.sync([this] {
        if (leases > 0) this->log("CameraSessionHubLive: released with " + std::to_string(leases) + " leases out");
        close();
    });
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
    return CaptureGraphLock{graphLocks > 0};
}

std::int64_t CameraSessionHubLive::startGeneration() const {
    std::lock_guard guard(stateLock);
    return generation;
}

int CameraSessionHubLive::leaseCount() const {
    std::lock_guard guard(stateLock);
    return leases;
}

// Handlers are copied under slotLock and called with no lock held, so a handler may replace slots
// or release its lease. All sample handlers run before any frame handler, and frame handlers run
// only when the sample carries a picture.
void CameraSessionHubLive::route(MediaSample sample) {
    std::vector<SampleBufferHandler> sampleHandlers;
    std::vector<FrameHandler> frameHandlers;
    {
        std::lock_guard guard(slotLock);
        for (const auto& s : leaseSlots) {
            if (s->onSampleBuffer) sampleHandlers.push_back(s->onSampleBuffer);
            if (s->onFrame) frameHandlers.push_back(s->onFrame);
        }
    }
    for (const SampleBufferHandler& handler : sampleHandlers) handler(sample);
    if (!sample.video) return;
    for (const FrameHandler& handler : frameHandlers) handler(sample.video);
}

// When ensureRunning fails, the hub closes only if no lease holds it; with leases out, the camera
// that was running is left to them.
std::unique_ptr<CameraLease> CameraSessionHubLive::acquire(const std::optional<std::string>& deviceID) {
    return sessionQueue.sync([&]() -> std::unique_ptr<CameraLease> {
        if (!ensureRunning(deviceID)) {
            bool unused;
            {
                std::lock_guard guard(stateLock);
                unused = leases == 0;
            }
            if (unused) close();  // a device that opened but would not start
            return nullptr;
        }
        // The constructor is private to CameraLease, hence new rather than make_unique. The slots
        // are registered before the count rises.
        std::unique_ptr<CameraLease> lease(new CameraLease(*this, session));
        {
            std::lock_guard guard(slotLock);
            leaseSlots.push_back(lease->ownSlots);
        }
        std::lock_guard guard(stateLock);
        ++leases;
        return lease;
    });
}

// The decrement goes through the session queue so that it is ordered behind every earlier acquire.
// An acquire queued after it finds the camera closed when this was the last lease.
void CameraSessionHubLive::release(const CameraLease& lease) {
    {
        std::lock_guard guard(slotLock);
        std::erase(leaseSlots, lease.ownSlots);  // no frame reaches its slots from now on
    }
    sessionQueue.async([this] {
        bool last;
        {
            std::lock_guard guard(stateLock);
            last = --leases == 0;
        }
        if (last) close();
    });
}

// The count changes only when the lease's own flag flips. Lock, lock, unlock gives graphLocks 1,
// 1, 0, and an unlock without a lock changes nothing.
void CameraSessionHubLive::setGraphLock(CameraLease& lease, bool locked) {
    {
        std::lock_guard guard(stateLock);
        if (lease.locksGraph != locked) graphLocks += locked ? 1 : -1;
        lease.locksGraph = locked;
    }
    log(locked ? "CameraSessionHubLive.lockGraphForRecording: capture graph locked"
               : "CameraSessionHubLive.unlockGraphForRecording: capture graph unlocked");
}

// Reuse needs the same identifier: none and an explicit identifier naming the same camera are not
// equal and go through reconfigure. generation rises on every such attempt, including ones that
// then fail.
bool CameraSessionHubLive::ensureRunning(const std::optional<std::string>& deviceID) {
    {
        std::lock_guard guard(stateLock);
        if (running && currentDeviceID == deviceID) return true;
        ++generation;
    }
    const std::shared_ptr<CameraDevice> device = devices->device(deviceID);
    if (!device) {
        log("CameraSessionHubLive.ensureRunning: no camera device resolved for id=" + deviceID.value_or("default"));
        return false;
    }
    const double started = HostClock::now();
    try {
        reconfigure(device, deviceID);
    } catch (const CameraDeviceError& e) {
        // Access denied is recorded in the authorization state rather than logged.
        if (e.kind == CameraDeviceError::Kind::accessDenied) {
            std::lock_guard guard(stateLock);
            lastAuthorization = CameraHubAuthorization::denied;
            return false;
        }
        log("CameraSessionHubLive.ensureRunning: failed to configure device: " + e.message);
        return false;
    } catch (const RecordingError& e) {
        log("CameraSessionHubLive.ensureRunning: failed to configure device: " + e.text());
        return false;
    } catch (const std::exception& e) {
        log(std::string("CameraSessionHubLive.ensureRunning: failed to configure device: ") + e.what());
        return false;
    }
    log("CameraSessionHubLive.ensureRunning: session ready in " + milliseconds(HostClock::now() - started) +
        "ms (device=" + device->name() + ", reused=warm)");
    return true;
}

// With the graph locked, nothing is touched and the RecordingError it throws reaches
// ensureRunning's catch.
void CameraSessionHubLive::reconfigure(const std::shared_ptr<CameraDevice>& device,
                                       const std::optional<std::string>& deviceID) {
    std::shared_ptr<CameraDevice> previous;
    std::shared_ptr<CameraMovieOutput> output;
    {
        std::lock_guard guard(stateLock);
        if (graphLocks > 0) {
            log("CameraSessionHubLive.reconfigure: REFUSED — capture graph is locked for an in-progress recording");
            throw RecordingError::deviceUnavailable("camera: session graph locked (recording in progress)");
        }
        previous = currentDevice;
        // The movie output of an earlier configuration stays attached; the first one attaches a new one.
        output = movieOutput;
    }
    if (!output) output = std::make_shared<CameraMovieOutput>();

    const double t0 = HostClock::now();
    // The same camera under another identifier is reopened, not opened twice.
    if (previous == device) device->stop();
    // The hub's state changes only after open returns, so a throwing open leaves the previous
    // device current.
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
    // Formats whose frame-rate range excludes 30 are skipped, and the strict comparison keeps the
    // earliest of equal areas. Example: with 3840x2160 at 1–24, 1920x1080 at 1–30 and 1280x720 at
    // 1–60, the 4K format is skipped and 1080p (2,073,600 pixels) beats 720p (921,600).
    for (const CameraFormat& f : device->formats()) {
        if (!(f.minFrameRate <= 30 && f.maxFrameRate >= 30)) continue;
        const auto area = static_cast<std::int64_t>(f.width) * f.height;
        if (!best || area > static_cast<std::int64_t>(best->width) * best->height) best = f;
    }
    std::optional<CameraFormat> selected;
    // When the device rejects the format, nothing is selected or logged and the device keeps its
    // format.
    if (best && device->setActiveFormat(*best)) selected = best;
    const double t1 = HostClock::now();
    // A different previous device is stopped only after the new one has opened, before the new one
    // starts.
    if (previous && previous != device) previous->stop();
    const double t2 = HostClock::now();
    {
        // Name and size are published before start, so frames never arrive while the session still
        // describes the previous device.
        std::lock_guard guard(session->mutex);
        session->name = device->name();
        session->size = device->activeSize();
    }
    device->start([this](MediaSample sample) { route(std::move(sample)); });
    const double t3 = HostClock::now();
    if (selected) {
        log("CameraSessionHubLive.reconfigure: selected native format " + std::to_string(selected->width) + "x" +
            std::to_string(selected->height) + "@30");
    }
    log("CameraSessionHubLive.reconfigure: addInput+addOutputs=" + milliseconds(t1 - t0) +
        "ms commitConfiguration=" + milliseconds(t2 - t1) + "ms startRunning=" + milliseconds(t3 - t2) +
        "ms movieOutputAttachedNow=true");  // attaching our output cannot fail
}

// Closing a stopped hub does nothing. The device is moved out under the lock and stopped after it
// is released.
void CameraSessionHubLive::close() {
    std::shared_ptr<CameraDevice> device;
    {
        std::lock_guard guard(stateLock);
        if (!running) return;
        running = false;
        currentDeviceID.reset();
        movieOutput.reset();
        device = std::move(currentDevice);
    }
    if (device) device->stop();
}

// It never creates an output; it returns the one the last configuration kept.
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

}  // namespace brivel
