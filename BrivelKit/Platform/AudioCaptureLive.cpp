/*
 * Records from a PulseAudio source and stamps every block with its capture time on the monotonic
 * clock. PulseConnection owns a threaded main loop and a context. start resolves the device name,
 * reads its channel count, opens a float record stream on it and arms a timer that asks for timing
 * snapshots at jittered intervals. On the loop thread, readable copies each fragment into an
 * AudioBlock tagged with its byte position, and timingUpdated feeds snapshots to
 * AudioCaptureClock; once the clock settles, it releases the blocks held in unstamped, in order.
 * Impl is shared between the caller's thread, which works under the loop lock, and the loop
 * thread, while sources and defaultOutputMonitor each open a short-lived connection of their own.
 */
#include "AudioCapture.h"
#include "AudioCaptureClock.h"

#include "Foundation/PulseMainLoopLock.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <random>
#include <vector>

namespace brivel {

namespace {

constexpr const char* applicationName = "Brivel";

// One connection to the sound server on its own threaded main loop. Every
// pa_* call outside the loop's callbacks happens under the loop's lock.
class PulseConnection {
public:
    // Each failure path frees what was already made (context, loop) before throwing, so a
    // half-built connection is never left behind.
    PulseConnection() {
        loop = pa_threaded_mainloop_new();
        if (!loop) throw AudioCaptureError(AudioCaptureError::Kind::unavailable, "cannot create a PulseAudio main loop");
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), applicationName);
        if (!context) {
            pa_threaded_mainloop_free(loop);
            throw AudioCaptureError(AudioCaptureError::Kind::unavailable, "cannot create a PulseAudio context");
        }
        pa_context_set_state_callback(context, &PulseConnection::contextState, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            const int code = pa_context_errno(context);
            pa_context_unref(context);
            pa_threaded_mainloop_free(loop);
            throw AudioCaptureError(errorKind(code), pa_strerror(code));
        }
        // The lock is taken before the loop starts, so the state callback's signal cannot pass
        // before this thread waits; pa_threaded_mainloop_wait releases the lock while it sleeps.
        PulseMainLoopLock locked(loop);
        pa_threaded_mainloop_start(loop);
        while (true) {
            const pa_context_state_t s = pa_context_get_state(context);
            if (s == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(s)) {
                const int code = pa_context_errno(context);
                // close() takes the lock again and stops the loop, which has to be done without
                // holding it.
                locked.unlock();
                close();
                throw AudioCaptureError(errorKind(code), pa_strerror(code));
            }
            pa_threaded_mainloop_wait(loop);
        }
    }

    ~PulseConnection() { close(); }

    static AudioCaptureError::Kind errorKind(int code) {
        switch (code) {
        case PA_ERR_NOENTITY: return AudioCaptureError::Kind::notFound;
        case PA_ERR_ACCESS:
        case PA_ERR_AUTHKEY: return AudioCaptureError::Kind::accessDenied;
        default: return AudioCaptureError::Kind::unavailable;
        }
    }

    // Runs an operation made by `make` (under the lock) to its end.
    template <class Make>
    void await(Make make) {
        pa_operation* operation = make();
        if (!operation) return;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
        pa_operation_unref(operation);
    }

    // Wakes every waiter without waiting for any of them to take the data.
    void signal() { pa_threaded_mainloop_signal(loop, 0); }

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::function<void(const std::string&)> onContextLost;  // called on the loop thread

private:
    // Signals on every state change, not only on loss, so the constructor's wait loop re-reads the
    // state each time.
    static void contextState(pa_context* c, void* userdata) {
        auto* self = static_cast<PulseConnection*>(userdata);
        const pa_context_state_t s = pa_context_get_state(c);
        if ((s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) && self->onContextLost) {
            self->onContextLost(pa_strerror(pa_context_errno(c)));
        }
        self->signal();
    }

    // Repeated calls do nothing once loop is null. Callbacks are cleared under the lock so that
    // none fires into a half-closed object; the loop is then stopped and freed outside it.
    void close() {
        if (!loop) return;
        {
            PulseMainLoopLock locked(loop);
            onContextLost = nullptr;
            if (context) {
                pa_context_set_state_callback(context, nullptr, nullptr);
                pa_context_disconnect(context);
                pa_context_unref(context);
                context = nullptr;
            }
        }
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
};

struct SourceQuery {
    PulseConnection* connection;
    std::vector<AudioSourceInfo> found;

    // Called once per source and then once more with eol set; only real entries are kept, and a
    // missing name or description becomes an empty string.
    static void collect(pa_context*, const pa_source_info* info, int eol, void* userdata) {
        auto* self = static_cast<SourceQuery*>(userdata);
        if (eol == 0 && info) {
            self->found.push_back({info->name ? info->name : "", info->description ? info->description : "",
                                   info->monitor_of_sink != PA_INVALID_INDEX, info->sample_spec.channels});
        }
        self->connection->signal();
    }
};

struct ServerQuery {
    PulseConnection* connection;
    std::string defaultSource;
    std::string defaultSink;

    static void collect(pa_context*, const pa_server_info* info, void* userdata) {
        auto* self = static_cast<ServerQuery*>(userdata);
        if (info && info->default_source_name) self->defaultSource = info->default_source_name;
        if (info && info->default_sink_name) self->defaultSink = info->default_sink_name;
        self->connection->signal();
    }
};

struct SinkMonitorQuery {
    PulseConnection* connection;
    std::string monitor;

    static void collect(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* self = static_cast<SinkMonitorQuery*>(userdata);
        if (eol == 0 && info && info->monitor_source_name) self->monitor = info->monitor_source_name;
        self->connection->signal();
    }
};

}  // namespace

struct AudioCaptureLive::Impl {
    std::unique_ptr<PulseConnection> connection;
    pa_stream* stream = nullptr;
    pa_time_event* refresh = nullptr;
    OnSamples onSamples;
    OnLost onLost;
    bool lost = false;      // loop thread
    bool stopping = false;  // under the loop lock

    int sampleRate = 48000;
    int channels = 1;
    std::int64_t bytesPerFrame = 4;
    std::int64_t consumedBytes = 0;  // the stream position of the next byte read, holes included

    // Capture times from the server's timing snapshots, asked for at irregular
    // intervals so that they meet every phase of the source's deliveries.
    AudioCaptureClock clock;
    std::minstd_rand refreshJitter;
    std::deque<std::pair<std::int64_t, std::shared_ptr<AudioBlock>>> unstamped;  // read before the clock settled

    std::int64_t frames(std::int64_t bytes) const { return bytes / bytesPerFrame; }

    // Before the clock settles, blocks wait with their byte position. Afterwards the position
    // becomes a frame index for captureTime, and the duration follows from the frame count, e.g.
    // 480 frames at 48000 Hz give 10 ms.
    void deliver(std::int64_t position, std::shared_ptr<AudioBlock> block) {
        if (!clock.settled()) {
            unstamped.emplace_back(position, std::move(block));
            return;
        }
        MediaSample sample;
        sample.presentationTime = clock.captureTime(frames(position));
        sample.duration = block->frameCount() * nanosecondsPerSecond / sampleRate;
        sample.audio = std::move(block);
        onSamples(std::move(sample));
    }

    // Reports only the first loss, and none at all once stop() has begun.
    void loseDevice(const std::string& reason) {
        if (lost || stopping) return;
        lost = true;
        if (onLost) onLost(reason);
    }

    // Drains everything readable in one call. A hole (null data, nonzero length) still advances
    // consumedBytes without yielding a block, so later blocks keep their true stream positions and
    // therefore their capture times.
    static void readable(pa_stream* s, size_t, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            size_t length = 0;
            if (pa_stream_peek(s, &data, &length) < 0 || length == 0) break;
            const std::int64_t position = self->consumedBytes;
            self->consumedBytes += static_cast<std::int64_t>(length);
            if (data) {
                auto block = std::make_shared<AudioBlock>();
                block->sampleRate = self->sampleRate;
                block->channels = self->channels;
                // The stream is opened as interleaved 32-bit floats, so the length divides into
                // samples, e.g. 3840 bytes give 960 samples, 480 stereo frames.
                block->samples.resize(length / sizeof(float));
                std::memcpy(block->samples.data(), data, block->samples.size() * sizeof(float));
                self->deliver(position, std::move(block));
            }
            pa_stream_drop(s);
        }
    }

    static void timingUpdated(pa_stream* s, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        const pa_timing_info* info = pa_stream_get_timing_info(s);
        if (!info || info->write_index_corrupt) return;
        const Nanoseconds now = monotonicNanoseconds();
        // At the snapshot the frame being captured lay source_usec beyond what the
        // stream had been handed, less what a monitored sink had rendered ahead.
        AudioCaptureClock::Snapshot snapshot;
        // Backs the local reading off by the transport delay, e.g. now 5,000,000,000 ns with
        // transport_usec 300 gives an instant of 4,999,700,000 ns.
        snapshot.instant = now - static_cast<Nanoseconds>(info->transport_usec) * 1000;
        snapshot.writtenFrames = self->frames(info->write_index);
        // Both values are made signed before subtracting, so a sink_usec above source_usec gives a
        // negative latency instead of wrapping around; e.g. 20000 and 5000 µs give 15,000,000 ns.
        snapshot.latency =
            (static_cast<Nanoseconds>(info->source_usec) - static_cast<Nanoseconds>(info->sink_usec)) * 1000;
        self->clock.add(snapshot);
        // Blocks read while unsettled go out in their reading order, now stamped because settled()
        // holds. If a long silence unsettles the clock again, new blocks queue here once more.
        if (!self->clock.settled()) return;
        while (!self->unstamped.empty()) {
            auto [position, block] = std::move(self->unstamped.front());
            self->unstamped.pop_front();
            self->deliver(position, std::move(block));
        }
    }

    static void streamState(pa_stream* s, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            self->loseDevice(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
        }
        self->connection->signal();
    }

    // 10 to 30 ms: a fixed period would keep meeting the source's deliveries at one phase.
    // Until the clock has settled, 2 to 6 ms: a snapshot counts only once the source has
    // delivered since the one before, so the first ones then gather at the pace of its
    // deliveries (about a fifth of a second for 10 ms ones) instead of in half a second,
    // and the first blocks are held back that much less.
    pa_usec_t nextRefresh() {
        // Settled: 10,000 to 29,999 µs. Unsettled: 2,000 to 5,999 µs, e.g. a draw of 12,345 gives
        // 2,345 µs.
        return clock.settled() ? 10'000 + refreshJitter() % 20'000 : 2'000 + refreshJitter() % 4'000;
    }

    // Runs on the loop thread. The update's result arrives through timingUpdated, not here. The
    // timer re-arms itself every time, so it keeps running until stop() frees it.
    static void refreshTiming(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* userdata) {
        auto* self = static_cast<Impl*>(userdata);
        if (self->stream && pa_stream_get_state(self->stream) == PA_STREAM_READY) {
            if (pa_operation* o = pa_stream_update_timing_info(self->stream, nullptr, nullptr)) pa_operation_unref(o);
        }
        pa_context_rttime_restart(self->connection->context, event, pa_rtclock_now() + self->nextRefresh());
    }
};

AudioCaptureLive::AudioCaptureLive() : impl(std::make_unique<Impl>()) {}

AudioCaptureLive::~AudioCaptureLive() { stop(); }

// Any earlier capture is stopped first, and the lock is held throughout setup; each wait inside
// releases it while it sleeps.
void AudioCaptureLive::start(const Options& options, OnSamples onSamples, OnLost onLost) {
    stop();
    auto connection = std::make_unique<PulseConnection>();
    PulseConnection& c = *connection;
    PulseMainLoopLock locked(c.loop);
    // The device by name; the default one resolved to its name now, so that the
    // stream stays on it.
    std::string name;
    if (options.deviceID) {
        name = *options.deviceID;
    } else {
        ServerQuery server{&c, {}, {}};
        c.await([&] { return pa_context_get_server_info(c.context, &ServerQuery::collect, &server); });
        name = server.defaultSource;
    }
    SourceQuery query{&c, {}};
    if (!name.empty()) {
        c.await([&] {
            return pa_context_get_source_info_by_name(c.context, name.c_str(), &SourceQuery::collect, &query);
        });
    }
    if (query.found.empty()) {
        throw AudioCaptureError(AudioCaptureError::Kind::notFound, "no audio source " + (name.empty() ? "(default)" : name));
    }
    // Only the default is refused when it is a monitor; a monitor asked for by name is recorded.
    if (!options.deviceID && query.found.front().isMonitor) {
        throw AudioCaptureError(AudioCaptureError::Kind::notFound,
                                "no input: the default audio source " + name + " is the monitor of an output");
    }

    Impl& s = *impl;
    // Resets every per-run field (position, clock, held blocks, lost and stopping flags) left from
    // a previous capture.
    s = Impl{};
    s.sampleRate = options.sampleRate;
    s.clock = AudioCaptureClock({options.sampleRate});
    // Records at most stereo, e.g. a 6-channel source gives 2 channels, and a 0 becomes 1.
    s.channels = std::clamp(query.found.front().channels, 1, 2);
    s.bytesPerFrame = static_cast<std::int64_t>(sizeof(float)) * s.channels;
    s.onSamples = std::move(onSamples);
    s.onLost = std::move(onLost);

    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(s.sampleRate), static_cast<std::uint8_t>(s.channels)};
    s.stream = pa_stream_new(c.context, "Brivel recording", &spec, nullptr);
    if (!s.stream) {
        throw AudioCaptureError(AudioCaptureError::Kind::cannotOpen, pa_strerror(pa_context_errno(c.context)));
    }
    // From here on Impl owns the connection, so the stop() on a failed connect also tears it down.
    s.connection = std::move(connection);
    pa_stream_set_read_callback(s.stream, &Impl::readable, &s);
    pa_stream_set_state_callback(s.stream, &Impl::streamState, &s);
    pa_stream_set_latency_update_callback(s.stream, &Impl::timingUpdated, &s);
    // Loss of the whole context ends the capture the same way a failed stream does.
    c.onContextLost = [&s](const std::string& reason) { s.loseDevice(reason); };

    pa_buffer_attr attributes;
    // Every field set to all ones asks the server for its default; only fragsize is chosen, e.g.
    // 0.01 s at 48000 Hz in stereo float is 3840 bytes.
    std::memset(&attributes, 0xff, sizeof attributes);
    attributes.fragsize = static_cast<std::uint32_t>(
        pa_usec_to_bytes(static_cast<pa_usec_t>(options.fragmentSeconds * 1e6), &spec));
    // ADJUST_LATENCY lets fragsize set how often data arrives. DONT_MOVE keeps the stream on the
    // resolved device, so losing that device fails the stream and reaches loseDevice instead of
    // following another one.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    bool ready = pa_stream_connect_record(s.stream, name.c_str(), &attributes, flags) == 0;
    while (ready) {
        const pa_stream_state_t state = pa_stream_get_state(s.stream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) ready = false;
        else pa_threaded_mainloop_wait(c.loop);
    }
    // The error code is read while still locked; stop() takes the lock itself.
    if (!ready) {
        const int code = pa_context_errno(c.context);
        locked.unlock();
        stop();
        throw AudioCaptureError(code == PA_ERR_ACCESS ? AudioCaptureError::Kind::accessDenied
                                                      : AudioCaptureError::Kind::cannotOpen,
                                pa_strerror(code));
    }
    // The timer is armed only once the stream is ready, and readiness is checked again on each
    // tick.
    s.refresh = pa_context_rttime_new(c.context, pa_rtclock_now() + s.nextRefresh(), &Impl::refreshTiming, &s);
}

// Does nothing without a connection. stopping is set first so that teardown callbacks report no
// loss; callbacks are cleared before the disconnect, and the lock is dropped before the connection
// closes and stops its loop.
void AudioCaptureLive::stop() {
    Impl& s = *impl;
    if (!s.connection) return;
    PulseConnection& c = *s.connection;
    PulseMainLoopLock locked(c.loop);
    s.stopping = true;
    c.onContextLost = nullptr;
    if (s.refresh) {
        pa_threaded_mainloop_get_api(c.loop)->time_free(s.refresh);
        s.refresh = nullptr;
    }
    if (s.stream) {
        pa_stream_set_read_callback(s.stream, nullptr, nullptr);
        pa_stream_set_state_callback(s.stream, nullptr, nullptr);
        pa_stream_set_latency_update_callback(s.stream, nullptr, nullptr);
        pa_stream_disconnect(s.stream);
        pa_stream_unref(s.stream);
        s.stream = nullptr;
    }
    locked.unlock();
    s.connection.reset();
    s.onSamples = nullptr;
    s.onLost = nullptr;
}

// A server that cannot be reached gives an empty list rather than an error.
std::vector<AudioSourceInfo> AudioCaptureLive::sources() {
    try {
        PulseConnection c;
        SourceQuery query{&c, {}};
        PulseMainLoopLock locked(c.loop);
        c.await([&] { return pa_context_get_source_info_list(c.context, &SourceQuery::collect, &query); });
        locked.unlock();
        return query.found;
    } catch (const AudioCaptureError&) {
        return {};
    }
}

// The monitor source of the default output, or nothing when there is no default sink, no monitor,
// or no server.
std::optional<std::string> AudioCaptureLive::defaultOutputMonitor() {
    try {
        PulseConnection c;
        ServerQuery server{&c, {}, {}};
        SinkMonitorQuery sink{&c, {}};
        PulseMainLoopLock locked(c.loop);
        c.await([&] { return pa_context_get_server_info(c.context, &ServerQuery::collect, &server); });
        if (!server.defaultSink.empty()) {
            c.await([&] {
                return pa_context_get_sink_info_by_name(c.context, server.defaultSink.c_str(), &SinkMonitorQuery::collect,
                                                        &sink);
            });
        }
        locked.unlock();
        if (sink.monitor.empty()) return std::nullopt;
        return sink.monitor;
    } catch (const AudioCaptureError&) {
        return std::nullopt;
    }
}

}  // namespace brivel
