#pragma once
// Totals of a list of recordings.

#include <QtGlobal>

namespace brivel {

struct LibraryStatistics {
    int recordingCount = 0;
    qint64 totalSizeBytes = 0;        // of the entries whose size is known
    double totalDurationSeconds = 0;  // of the entries whose duration is known

    bool operator==(const LibraryStatistics&) const = default;
};

}  // namespace brivel
