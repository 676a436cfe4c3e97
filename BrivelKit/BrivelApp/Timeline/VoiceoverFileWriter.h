#pragma once
// Writes a voice-over as it is spoken: mono float samples at 48 kHz encoded to AAC
// (128 kbit/s) in an ".m4a" file written in fragments of about a second, each flushed
// to disk as it is complete, the movie header with the first. A take cut short by a
// crash or power loss plays up to its last whole fragment. The file's first sample is
// the first one appended (the encoder's priming is marked to be skipped). The one AAC
// writer (AudioChunkWriter) writes it.
//
// One thread at a time.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>

namespace brivel {

class AudioChunkWriter;

struct VoiceoverWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class VoiceoverFileWriter {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int bitRate = 128000;
    static constexpr double fragmentSeconds = 1.0;

    // Creates the file. Throws VoiceoverWriteError when it cannot be made.
    explicit VoiceoverFileWriter(const std::filesystem::path& file);
    ~VoiceoverFileWriter();
    VoiceoverFileWriter(const VoiceoverFileWriter&) = delete;
    VoiceoverFileWriter& operator=(const VoiceoverFileWriter&) = delete;

    // Throws VoiceoverWriteError when encoding or writing fails.
    void append(std::span<const float> samples);
    // Encodes what is left and closes the file. Throws VoiceoverWriteError.
    void finish();

    std::int64_t samplesWritten() const { return written; }

private:
    std::unique_ptr<AudioChunkWriter> writer;
    std::int64_t written = 0;
    std::int64_t fragmentStart = 0;
    bool finished = false;
};

}  // namespace brivel
