#pragma once
// A camera as the camera session hub drives it: its formats, opening it, and a
// stream of frames stamped on CLOCK_MONOTONIC.
//
// Thread contract: every call comes from one thread at a time (the hub's
// session queue). Frames arrive on the device's own capture thread, one at a
// time; a frame that the consumer is still busy with when the next is due is
// discarded, never queued. After stop() returns no frame is delivered.

#include "MediaSample.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct CameraFormat {
    int width = 0;
    int height = 0;
    double minFrameRate = 0;
    double maxFrameRate = 0;
    std::uint32_t pixelFormat = 0;  // V4L2 four-character code; 0 for the synthetic device

    bool operator==(const CameraFormat&) const = default;
};

struct CameraDeviceError : std::exception {
    enum class Kind { accessDenied = 1, failed };
    Kind kind = Kind::failed;
    std::string message;

    CameraDeviceError(Kind kind, std::string message) : kind(kind), message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
};

class CameraDevice {
public:
    using OnFrame = std::function<void(MediaSample)>;

    virtual ~CameraDevice() = default;

    virtual std::string id() const = 0;
    virtual std::string name() const = 0;

    // The device's formats in its own order; each frame-rate range is one entry.
    virtual std::vector<CameraFormat> formats() const = 0;

    // Opens the device for capture. Throws CameraDeviceError.
    virtual void open() = 0;

    // Makes `format` the active one; false when the device refuses (it keeps its own).
    virtual bool setActiveFormat(const CameraFormat& format) = 0;

    // The size frames will have once started.
    virtual std::pair<int, int> activeSize() const = 0;

    // Starts delivering BGRA frames to `onFrame` on the capture thread. Throws CameraDeviceError.
    virtual void start(OnFrame onFrame) = 0;

    // Stops the stream and closes the device; it may be opened again.
    virtual void stop() = 0;
};

// Resolves a device identifier to a device; none when no such camera exists.
// An absent identifier means the default camera.
class CameraDeviceProvider {
public:
    virtual ~CameraDeviceProvider() = default;
    virtual std::shared_ptr<CameraDevice> device(const std::optional<std::string>& id) = 0;
};

}  // namespace brivel
