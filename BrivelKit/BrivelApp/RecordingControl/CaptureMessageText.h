#pragma once
// The capture engine's news about a device that cannot be used ("камера: нет видеокадров"), which
// it writes in Russian, and about the tracks of a take stopped in part, in the interface language.
// The Russian interface shows a device failure as it stands; the English one gets each known part
// in English, and a library's detail after it unchanged.

#include "Recorder/RecordingOutcomeAggregator.h"

#include <QString>

#include <string>

namespace brivel {

struct CaptureMessageText {
    // "камера: нет видеокадров" -> "camera: no video frames arrive".
    static QString deviceFailure(const std::string& engineText);
    // The warning of a partly failed take: a sentence for every lost track, then one for every
    // track recorded in full, in the verdict's order.
    static QString stopWarning(const RecordingStopVerdict& verdict);
};

}  // namespace brivel
