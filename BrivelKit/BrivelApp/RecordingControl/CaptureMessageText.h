#pragma once
// The capture engine's news about a device that cannot be used ("camera: no video frames"), and
// about the tracks of a take stopped in part, in the interface language. A detail the engine
// passed on from a library is for the log: the interface says only that the device failed.

#include "Recorder/RecordingOutcomeAggregator.h"

#include <QString>

#include <string>

namespace brivel {

struct CaptureMessageText {
    // "camera: no video frames" -> "camera: no video frames arrive" / "камера: нет видеокадров".
    static QString deviceFailure(const std::string& engineText);
    // The warning of a partly failed take: a sentence for every lost track, then one for every
    // track recorded in full, in the verdict's order.
    static QString stopWarning(const RecordingStopVerdict& verdict);
};

}  // namespace brivel
