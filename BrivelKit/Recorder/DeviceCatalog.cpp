/*
 * Builds the pick lists by asking the platform layers, mapping each camera and each non-monitor
 * audio source to an id and a name.
 */
#include "DeviceCatalog.h"

#include "Platform/AudioCapture.h"
#include "Platform/V4L2CameraDevice.h"

namespace brivel {

std::vector<CaptureDevice> DeviceCatalog::cameras() {
    std::vector<CaptureDevice> out;
    for (const V4L2CameraInfo& camera : V4L2CameraDevice::cameras()) out.push_back({camera.id, camera.name});
    return out;
}

std::vector<CaptureDevice> DeviceCatalog::microphones() {
    std::vector<CaptureDevice> out;
    for (const AudioSourceInfo& source : AudioCaptureLive::sources()) {
        if (source.isMonitor) continue;
        // A source without a description is shown by its id name.
        out.push_back({source.name, source.description.empty() ? source.name : source.description});
    }
    return out;
}

}  // namespace brivel
