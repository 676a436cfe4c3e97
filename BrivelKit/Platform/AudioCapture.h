#pragma once
// Audio capture from one input device, every block stamped with the
// CLOCK_MONOTONIC time of its first sample.
//
// Thread contract: start() and stop() come from one thread at a time. Blocks
// and the loss callback arrive on the capture thread: hand them on and
// return, never block and never call start() or stop() from there. After
// stop() returns nothing more arrives.

#include "MediaSample.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct AudioCaptureError : std::exception {
    enum class Kind {
        notFound = 1,  // no device of that identifier, or no default device
        accessDenied,  // the sound server refused us
        cannotOpen,    // the device exists but cannot be recorded from
        unavailable,   // no sound server; `message` says why
    };
    Kind kind = Kind::unavailable;
    std::string message;

    AudioCaptureError(Kind kind, std::string message) : kind(kind), message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
};

class AudioCapture {
public:
    struct Options {
        // None: the default input, which must be an input: when the sound server's default is
        // the monitor of an output (its last input went away), start() throws notFound rather
        // than record what the machine plays as if it were a microphone.
        std::optional<std::string> deviceID;
        int sampleRate = 48000;
        double fragmentSeconds = 0.01;
    };
    using OnSamples = std::function<void(MediaSample)>;
    // The device went away (or the sound server did); no more blocks will come.
    using OnLost = std::function<void(const std::string& reason)>;

    virtual ~AudioCapture() = default;
    // Returns once the device records. Throws AudioCaptureError.
    virtual void start(const Options& options, OnSamples onSamples, OnLost onLost) = 0;
    virtual void stop() = 0;
};

// An input the sound server offers.
struct AudioSourceInfo {
    std::string name;         // the identifier to record from
    std::string description;  // the name shown to the user
    bool isMonitor = false;   // the monitor of an output, not an input
    int channels = 0;

    bool operator==(const AudioSourceInfo&) const = default;
};

// PulseAudio (or PipeWire's PulseAudio server) through the asynchronous client
// API. A stream follows its device and never moves: a device that disappears
// ends the capture with OnLost instead of recording another one. Capture times
// come from the server's timing snapshots (the instant the snapshot was taken
// and the stream position being captured then), not from counting samples.
class AudioCaptureLive final : public AudioCapture {
public:
    AudioCaptureLive();
    ~AudioCaptureLive() override;
    AudioCaptureLive(const AudioCaptureLive&) = delete;
    AudioCaptureLive& operator=(const AudioCaptureLive&) = delete;

    void start(const Options& options, OnSamples onSamples, OnLost onLost) override;
    void stop() override;

    // The server's sources, monitors included; empty when there is no server.
    static std::vector<AudioSourceInfo> sources();
    // The monitor source of the server's current default output (system audio),
    // by its explicit name; none without a server or a default output.
    static std::optional<std::string> defaultOutputMonitor();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace brivel
