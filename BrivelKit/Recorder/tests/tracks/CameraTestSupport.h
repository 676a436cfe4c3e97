#pragma once
// Cameras for the hub and camera-track tests: synthetic devices under their
// own identifiers, a device with a chosen list of formats, and a log that
// keeps its lines.

#include "Platform/SyntheticCameraDevice.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brivel::testing {

class CameraSet final : public CameraDeviceProvider {
public:
    void add(std::shared_ptr<CameraDevice> device) {
        std::lock_guard guard(mutex);
        devices.push_back(std::move(device));
    }
    std::shared_ptr<CameraDevice> device(const std::optional<std::string>& id) override {
        std::lock_guard guard(mutex);
        for (const auto& d : devices)
            if (!id || d->id() == *id) return d;
        return nullptr;
    }

private:
    std::mutex mutex;
    std::vector<std::shared_ptr<CameraDevice>> devices;
};

inline std::shared_ptr<SyntheticCameraDevice> syntheticCamera(const std::string& id, int width = 1280, int height = 720) {
    SyntheticCameraDevice::Options options;
    options.id = id;
    options.name = "Camera " + id;
    options.width = width;
    options.height = height;
    return std::make_shared<SyntheticCameraDevice>(options);
}

// A camera that offers the given formats and remembers which one it was given.
class FormatListCamera final : public CameraDevice {
public:
    FormatListCamera(std::string id, std::vector<CameraFormat> offered) : deviceID(std::move(id)), offered(std::move(offered)) {}
    std::string id() const override { return deviceID; }
    std::string name() const override { return "Formats " + deviceID; }
    std::vector<CameraFormat> formats() const override { return offered; }
    void open() override {}
    bool setActiveFormat(const CameraFormat& format) override {
        active = format;
        return true;
    }
    std::pair<int, int> activeSize() const override { return active ? std::pair{active->width, active->height} : std::pair{640, 480}; }
    void start(OnFrame) override {}
    void stop() override {}

    std::optional<CameraFormat> active;

private:
    std::string deviceID;
    std::vector<CameraFormat> offered;
};

// A camera whose frames the test hands over, one by one, at the capture times
// it chooses, on the test's own thread: small grey pictures.
class HandCamera final : public CameraDevice {
public:
    std::string id() const override { return "hand"; }
    std::string name() const override { return "Hand"; }
    std::vector<CameraFormat> formats() const override { return {CameraFormat{64, 36, 30, 30, 0}}; }
    void open() override {}
    bool setActiveFormat(const CameraFormat&) override { return true; }
    std::pair<int, int> activeSize() const override { return {64, 36}; }
    void start(OnFrame f) override {
        std::lock_guard guard(mutex);
        onFrame = std::move(f);
    }
    void stop() override {
        std::lock_guard guard(mutex);
        onFrame = nullptr;
    }
    // Hands over a frame captured at `seconds` on the host clock; false while stopped.
    bool frame(double seconds) {
        OnFrame deliver;
        {
            std::lock_guard guard(mutex);
            deliver = onFrame;
        }
        if (!deliver) return false;
        VideoFramePtr picture(av_frame_alloc());
        picture->format = AV_PIX_FMT_BGRA;
        picture->width = 64;
        picture->height = 36;
        if (av_frame_get_buffer(picture.get(), 0) < 0) return false;
        std::memset(picture->data[0], 128, static_cast<std::size_t>(picture->linesize[0]) * 36);
        MediaSample sample;
        sample.presentationTime = Nanoseconds(std::llround(seconds * 1e9));
        sample.duration = nanosecondsPerSecond / 30;
        sample.video = shareVideoFrame(std::move(picture));
        deliver(std::move(sample));
        return true;
    }

private:
    std::mutex mutex;
    OnFrame onFrame;
};

class LogLines {
public:
    std::function<void(std::string_view)> sink() {
        return [this](std::string_view line) {
            std::lock_guard guard(mutex);
            kept.emplace_back(line);
        };
    }
    std::vector<std::string> lines() {
        std::lock_guard guard(mutex);
        return kept;
    }
    void clear() {
        std::lock_guard guard(mutex);
        kept.clear();
    }
    bool contains(const std::string& text) {
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

private:
    std::mutex mutex;
    std::vector<std::string> kept;
};

// Looks every 5 ms until `done()` holds (what a camera's thread brings about); false only when
// `bound` passes first, which only a hang reaches.
template <class Predicate>
bool eventually(Predicate done, std::chrono::milliseconds bound = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace brivel::testing
