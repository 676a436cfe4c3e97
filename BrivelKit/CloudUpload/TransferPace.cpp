/*
 * Keeps byte reports that strictly rise, only those within the window, and turns them into a
 * remaining-time estimate.
 */
#include "CloudUpload/TransferPace.h"

#include <algorithm>

namespace brivel {

void TransferPace::record(double now, qint64 bytes) {
    if (!samples.empty() && bytes <= samples.back().bytes) return;
    samples.push_back({now, bytes});
    while (samples.front().time <= now - window) samples.pop_front();
}

std::optional<double> TransferPace::secondsLeft(double now, qint64 total) const {
    if (samples.empty() || now - samples.back().time > stall) return std::nullopt;
    const auto first = std::find_if(samples.begin(), samples.end(),
                                    [&](const Sample& sample) { return sample.time > now - window; });
    if (first == samples.end() || first == samples.end() - 1 || now <= first->time) return std::nullopt;
    // The time span runs to now, not to the last report. With reports (0 s, 0) and (4 s, 4 MB) and
    // now = 5, the rate is 0.8 MB/s, so the 6 MB left of 10 MB take 7.5 s.
    const double rate = static_cast<double>(samples.back().bytes - first->bytes) / (now - first->time);
    return static_cast<double>(std::max<qint64>(total - samples.back().bytes, 0)) / rate;
}

}  // namespace brivel
