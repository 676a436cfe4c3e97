#pragma once
// The cameras and microphones the user can pick, listed without opening them.
//
// Cameras are the machine's Video4Linux2 capture devices (never the synthetic
// test camera); microphones are the sound server's inputs, without the
// monitors of its outputs. An `id` is what the camera hub and the microphone
// track open the device by.

#include <string>
#include <vector>

namespace brivel {

struct CaptureDevice {
    std::string id;
    std::string name;  // shown to the user

    bool operator==(const CaptureDevice&) const = default;
};

struct DeviceCatalog {
    // Synchronous; never fail; empty when there is none (or no sound server).
    static std::vector<CaptureDevice> cameras();
    static std::vector<CaptureDevice> microphones();
};

}  // namespace brivel
