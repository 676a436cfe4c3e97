#pragma once
// Records the default microphone into a voice-over file (VoiceoverFileWriter) for at
// most a given length. The live one captures with the takes' microphone capture and
// encodes and writes on a worker thread, so the GUI thread never waits on the device or the
// disk. Tests use a fake.
//
// Called on the GUI thread; the callbacks run there too.

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

namespace brivel {

class VoiceoverRecorder {
public:
    // Called once: none when recording runs, else the failure's text for the user.
    using Started = std::function<void(std::optional<QString> failure)>;
    // Called once after a take that started has ended (stopped, its length reached, or its file
    // failed) and its file is closed, with the seconds recorded and, when the file could not be
    // written whole, the failure's text for the user (the file is then not to be kept).
    using Finished = std::function<void(double seconds, std::optional<QString> failure)>;

    virtual ~VoiceoverRecorder() = default;
    // Whether there is a microphone to record from.
    virtual bool inputAvailable() const = 0;
    virtual void record(const std::filesystem::path& file, double maxSeconds, Started started, Finished finished) = 0;
    // Seconds recorded so far in the take under way.
    virtual double currentTime() const = 0;
    // Ends the take under way (its Finished follows); nothing without one.
    virtual void stop() = 0;
};

}  // namespace brivel
