#pragma once
// Cameras through Video4Linux2: memory-mapped capture, frames converted to
// BGRA and stamped with the driver's CLOCK_MONOTONIC time (the time of
// dequeueing when the driver gives another clock).

#include "CameraDevice.h"

#include <mutex>
#include <thread>

namespace brivel {

// A camera the machine offers.
struct V4L2CameraInfo {
    std::string id;    // stable: the /dev/v4l/by-id (else by-path) name, else the device path
    std::string name;  // the driver's card name
    std::string path;  // /dev/videoN

    bool operator==(const V4L2CameraInfo&) const = default;
};

class V4L2CameraDevice final : public CameraDevice {
public:
    explicit V4L2CameraDevice(V4L2CameraInfo info);
    ~V4L2CameraDevice() override;

    std::string id() const override { return info.id; }
    std::string name() const override { return info.name; }
    std::vector<CameraFormat> formats() const override;
    void open() override;
    bool setActiveFormat(const CameraFormat& format) override;
    std::pair<int, int> activeSize() const override;
    void start(OnFrame onFrame) override;
    void stop() override;

    // Every video capture device, in device-number order.
    static std::vector<V4L2CameraInfo> cameras();

private:
    struct Stream;
    const V4L2CameraInfo info;
    int fd = -1;
    std::unique_ptr<Stream> stream;
};

// The machine's cameras, one device object per camera, so that the same
// camera asked for by two identifiers (its own and "default") is one device.
class V4L2CameraProvider final : public CameraDeviceProvider {
public:
    std::shared_ptr<CameraDevice> device(const std::optional<std::string>& id) override;

private:
    std::mutex mutex;  // guards opened
    std::vector<std::shared_ptr<V4L2CameraDevice>> opened;
};

}  // namespace brivel
