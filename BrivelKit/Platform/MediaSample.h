#pragma once
// One captured piece of media as the capture engine passes it around: a block
// of audio or one video frame, with its timing.
//
// Times are std::chrono nanoseconds. Captured samples carry CLOCK_MONOTONIC
// (HostClock) time; samples handed to a chunk writer carry time from the
// chunk's start. An absent time is an invalid one.

#include "Foundation/VideoFrame.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brivel {

using Nanoseconds = std::chrono::nanoseconds;
inline constexpr Nanoseconds nanosecondsPerSecond = std::chrono::seconds(1);

inline double secondsOf(Nanoseconds ns) { return std::chrono::duration<double>(ns).count(); }
// Seconds (a host clock's reading, a duration) to the nearest nanosecond.
inline Nanoseconds nanosecondsOf(double seconds) { return Nanoseconds(std::llround(seconds * 1e9)); }

// Now on CLOCK_MONOTONIC, the clock captured samples are stamped on.
Nanoseconds monotonicNanoseconds();

// Interleaved 32-bit float PCM.
struct AudioBlock {
    int sampleRate = 48000;
    int channels = 1;
    std::vector<float> samples;

    std::int64_t frameCount() const {
        return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0;
    }
};

using SharedVideoFrame = std::shared_ptr<const AVFrame>;

inline SharedVideoFrame shareVideoFrame(VideoFramePtr frame) {
    return SharedVideoFrame(frame.release(), [](const AVFrame* f) {
        AVFrame* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
}

struct MediaSample {
    std::optional<Nanoseconds> presentationTime;
    std::optional<Nanoseconds> duration;
    std::shared_ptr<const AudioBlock> audio;  // set for audio samples
    SharedVideoFrame video;                   // set for video frames

    // A sample with something in it.
    bool isValid() const { return audio != nullptr || video != nullptr; }

    // Bytes of the raw payload (PCM bytes, or the frame's picture planes).
    std::int64_t byteCount() const;

    // The same sample with its times moved back by `shift`; none without a
    // presentation time.
    std::optional<MediaSample> shifted(Nanoseconds shift) const;
};

}  // namespace brivel
