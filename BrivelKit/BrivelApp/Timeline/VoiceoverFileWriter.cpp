/*
 * Wraps an AudioChunkWriter in fragment layout, turning its failures into VoiceoverWriteError. It
 * cuts a fragment each time fragmentSeconds of samples have arrived since the last cut. finish
 * runs at most once, and the destructor calls it when the caller did not.
 */
#include "VoiceoverFileWriter.h"

#include "Platform/AudioChunkWriter.h"

namespace brivel {

VoiceoverFileWriter::VoiceoverFileWriter(const std::filesystem::path& file) {
    try {
        // The format is mono at sampleRate Hz and bitRate bit/s. The chunk writer's error is
        // rethrown with its message.
        writer = std::make_unique<AudioChunkWriter>(file, AudioChunkFormat{sampleRate, 1, bitRate},
                                                    AudioChunkWriter::Layout::fragments);
    } catch (const MediaChunkWriterError& error) {
        throw VoiceoverWriteError("the voice-over file cannot be made: " + error.message);
    }
}

VoiceoverFileWriter::~VoiceoverFileWriter() {
    // Errors are swallowed here because a destructor must not throw. The writer check covers a
    // constructor that threw.
    if (!finished && writer) {
        try {
            finish();
        } catch (const VoiceoverWriteError&) {
        }
    }
}

void VoiceoverFileWriter::append(std::span<const float> samples) {
    if (!writer->appendSamples(samples.data(), 1, static_cast<std::int64_t>(samples.size())))
        throw VoiceoverWriteError("the voice-over cannot be written: " + writer->error().value_or(std::string()));
    written += static_cast<std::int64_t>(samples.size());
    // The threshold is 48000 samples. With 1024-sample appends, the cut happens on the 47th append
    // (48128 ≥ 48000), and the next fragment counts from 48128.
    if (written - fragmentStart >= static_cast<std::int64_t>(fragmentSeconds * sampleRate)) {
        if (!writer->cutFragment())
            throw VoiceoverWriteError("the voice-over cannot be written: " + writer->error().value_or(std::string()));
        fragmentStart = written;
    }
}

void VoiceoverFileWriter::finish() {
    if (finished) return;
    // Set before finishing so a failed finish is not retried by the destructor.
    finished = true;
    if (!writer->finish())
        throw VoiceoverWriteError("the voice-over cannot be finished: " + writer->error().value_or(std::string()));
}

}  // namespace brivel
