#pragma once
// A camera that is not there: a moving test pattern with the number of every
// frame written into the picture, at a fixed size and rate. Tests drive the
// camera hub and the camera track with it; it is reachable only through a
// provider made for it, so a user can never pick it.
//
// The frame number is drawn as 16 bits, most significant first, in a row of
// 16 squares of `bitSize` pixels along the top edge (white 1, black 0), big
// enough to survive compression; readFrameNumber() reads it back.

#include "Foundation/FramePool.h"
#include "CameraDevice.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace brivel {

class SyntheticCameraDevice final : public CameraDevice {
public:
    struct Options {
        std::string id = "synthetic-test-pattern";
        std::string name = "Test Pattern";
        int width = 1280;
        int height = 720;
        int framesPerSecond = 30;
        std::string threadLabel = "recorder.camera.hub.videoData";
    };
    static constexpr int bitSize = 40;
    static constexpr int bitCount = 16;

    explicit SyntheticCameraDevice(Options options);
    SyntheticCameraDevice() : SyntheticCameraDevice(Options{}) {}
    ~SyntheticCameraDevice() override;

    std::string id() const override { return options.id; }
    std::string name() const override { return options.name; }
    std::vector<CameraFormat> formats() const override;
    void open() override;
    bool setActiveFormat(const CameraFormat& format) override;
    std::pair<int, int> activeSize() const override { return {options.width, options.height}; }
    void start(OnFrame onFrame) override;
    void stop() override;

    // While withheld, the device runs but delivers no frame (a camera gone dark).
    void withholdFrames(bool withhold) { withheld = withhold; }
    // Frames delivered since the device was made.
    std::int64_t deliveredFrames() const { return delivered; }
    bool isStreaming() const;

    // The frame number in a picture of any pixel format; none when the bits cannot be read.
    static std::optional<int> readFrameNumber(const AVFrame& frame);

private:
    void run(std::stop_token stop, OnFrame onFrame);
    VideoFramePtr draw(int number);  // capture thread; null when out of memory

    const Options options;
    std::vector<std::uint8_t> background;  // capture thread
    std::unique_ptr<FramePool> pool;       // capture thread
    std::atomic<bool> withheld{false};
    std::atomic<std::int64_t> delivered{0};
    mutable std::mutex mutex;  // guards thread
    std::jthread thread;
};

// Serves one synthetic device for any identifier that names it, and for the default.
class SyntheticCameraProvider final : public CameraDeviceProvider {
public:
    explicit SyntheticCameraProvider(std::shared_ptr<SyntheticCameraDevice> device) : camera(std::move(device)) {}
    std::shared_ptr<CameraDevice> device(const std::optional<std::string>& id) override {
        if (!id || *id == camera->id()) return camera;
        return nullptr;
    }

private:
    std::shared_ptr<SyntheticCameraDevice> camera;
};

}  // namespace brivel
