#pragma once
// Sound played into a PulseAudio sink at known instants, for the tests and
// benchmarks that check where recorded sound lands in time: a playback stream
// whose samples its owner fills block by block, told for each block the
// CLOCK_MONOTONIC instant at which the server plays its first sample; the 1 kHz
// beep they play; and the finder of beep onsets in what was recorded.
// Header-only; its users link Platform (libpulse).

#include "Foundation/PulseMainLoopLock.h"
#include "Platform/MediaSample.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace brivel::testing {

inline constexpr int beepRate = 48000;

// Sample `phase` of a beep: a 1 kHz sine at half scale, from phase 0.
inline float beepSample(std::int64_t phase) {
    return float(0.5 * std::sin(2 * M_PI * 1000.0 * double(phase) / beepRate));
}

// Finds where beeps begin in a run of 48 kHz samples: the first sample above the
// threshold after half a second below it, less the samples the beep's sine takes
// to rise above the threshold.
class BeepOnsetFinder {
public:
    static constexpr float threshold = 0.1f;

    // Whether a beep began `riseSamples` before this sample.
    bool add(float value) {
        if (std::fabs(value) > threshold) {
            const bool onset = quiet >= beepRate / 2;
            quiet = 0;
            return onset;
        }
        ++quiet;
        return false;
    }

    const std::int64_t riseSamples = [] {
        std::int64_t n = 0;
        while (std::fabs(beepSample(n)) <= threshold) ++n;
        return n;
    }();

private:
    std::int64_t quiet = beepRate;  // samples since the last one above the threshold
};

// Plays 48 kHz mono float samples into a sink. Each time the server wants more,
// `fill` gets a block of silence to write into and the host-clock instant at
// which its first sample will play (the write time plus the playback stream's
// latency). The stream's timing is asked for every 50 ms: after an underrun the
// library's own updates can leave its latency figure stale for a second and more.
//
// Threads: `fill` runs on the main loop's thread, never after the destructor
// began; the rest on any thread.
class TimedPlayback {
public:
    struct Block {
        std::span<float> samples;  // silence until filled
        Nanoseconds firstPlays{};  // when samples[0] plays
        bool timed = false;        // nothing held the player between reading the clock and the latency
    };
    using Fill = std::function<void(const Block&)>;

    // `bufferLength`: the server's target of what is written ahead of play.
    TimedPlayback(const std::string& sink, const char* clientName, std::chrono::microseconds bufferLength, Fill filler)
        : fill(std::move(filler)) {
        loop = pa_threaded_mainloop_new();
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), clientName);
        pa_context_set_state_callback(
            context, [](pa_context*, void* l) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(l), 0); },
            loop);
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        PulseMainLoopLock locked(loop);
        pa_threaded_mainloop_start(loop);
        while (pa_context_get_state(context) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return;
            pa_threaded_mainloop_wait(loop);
        }
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, beepRate, 1};
        stream = pa_stream_new(context, "beeps", &spec, nullptr);
        pa_stream_set_write_callback(stream, &TimedPlayback::writable, this);
        pa_stream_set_underflow_callback(stream, &TimedPlayback::underflowed, this);
        pa_buffer_attr attr;
        std::fill_n(reinterpret_cast<std::uint32_t*>(&attr), sizeof attr / 4, std::uint32_t(-1));
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(pa_usec_t(bufferLength.count()), &spec));
        pa_stream_connect_playback(
            stream, sink.c_str(), &attr,
            pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY),
            nullptr, nullptr);
    }
    ~TimedPlayback() {
        {
            PulseMainLoopLock locked(loop);
            if (stream) {
                pa_stream_disconnect(stream);
                pa_stream_unref(stream);
            }
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }
    TimedPlayback(const TimedPlayback&) = delete;
    TimedPlayback& operator=(const TimedPlayback&) = delete;

    // False when there was no server to play into.
    bool connected() const { return stream != nullptr; }

    // The host-clock instants at which the stream ran out of samples.
    std::vector<Nanoseconds> underflowTimes() {
        std::lock_guard guard(mutex);
        return underflows;
    }

private:
    static void writable(pa_stream* s, size_t bytes, void* userdata) {
        auto* self = static_cast<TimedPlayback*>(userdata);
        std::vector<float> samples(bytes / sizeof(float), 0.0f);
        pa_usec_t latency = 0;
        int negative = 0;
        const Nanoseconds now = monotonicNanoseconds();
        const bool known = pa_stream_get_latency(s, &latency, &negative) == 0;
        Block block;
        block.samples = samples;
        block.timed = known && monotonicNanoseconds() - now < std::chrono::microseconds(500);
        block.firstPlays = now + (negative ? -1 : 1) * std::chrono::microseconds(latency);
        if (now - self->timingAskedAt > std::chrono::milliseconds(50)) {
            if (pa_operation* o = pa_stream_update_timing_info(s, nullptr, nullptr)) pa_operation_unref(o);
            self->timingAskedAt = now;
        }
        self->fill(block);
        pa_stream_write(s, samples.data(), samples.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    }
    static void underflowed(pa_stream*, void* userdata) {
        auto* self = static_cast<TimedPlayback*>(userdata);
        std::lock_guard guard(self->mutex);
        self->underflows.push_back(monotonicNanoseconds());
    }

    const Fill fill;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    Nanoseconds timingAskedAt{0};  // the main loop's thread only
    std::mutex mutex;              // guards underflows
    std::vector<Nanoseconds> underflows;
};

}  // namespace brivel::testing
