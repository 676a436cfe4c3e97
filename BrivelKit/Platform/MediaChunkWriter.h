#pragma once
// One media file of a track's rolling chunks: an encoder and a muxer for one
// MP4 (H.264 video) or M4A (AAC audio) file.
//
// Thread contract: append() and isReadyForMoreMediaData() come from one thread
// (the recorder's writer queue); after finish() or cancel() has been called
// the writer is never appended to again, so finish() may run on another thread.
// A file whose writer never finished has no index and cannot be read.

#include "MediaSample.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace brivel {

struct AudioChunkFormat {
    int sampleRate = 48000;
    int channels = 1;
    std::int64_t bitRate = 128000;
    bool operator==(const AudioChunkFormat&) const = default;
};

struct VideoChunkFormat {
    int width = 1280;
    int height = 720;
    std::int64_t bitRate = 8000000;
    int expectedFrameRate = 30;
    int maxKeyFrameInterval = 60;  // frames; the first frame of every file is a key frame
    // How much work the encoder may spend on a frame: 0 is the normal setting,
    // each step up to maxSpeedStep buys speed with compression, for a machine
    // too busy for the encoder to keep up.
    int speedStep = 0;
    static constexpr int maxSpeedStep = 2;
    // How many threads the encoder may use; 0 lets it choose (as many as it
    // can keep busy on the machine's cores). A track that is not in a hurry
    // takes few: each of the encoder's threads wakes for every frame, and on a
    // busy machine every wake-up waits for a core.
    int threads = 0;
    bool operator==(const VideoChunkFormat&) const = default;
};

using MediaChunkFormat = std::variant<AudioChunkFormat, VideoChunkFormat>;

// Why a chunk file could not be begun.
struct MediaChunkWriterError : std::exception {
    enum class Stage {
        creation = 1,  // the file or its container could not be made
        input,         // the encoder for the format could not be set up
        startWriting,  // the container's header could not be written
    };
    Stage stage = Stage::creation;
    std::string message;
    int code = 0;  // FFmpeg's error code, when FFmpeg gave one

    MediaChunkWriterError(Stage stage, std::string message, int code = 0)
        : stage(stage), message(std::move(message)), code(code) {}
    const char* what() const noexcept override { return message.c_str(); }
};

class MediaChunkWriter {
public:
    virtual ~MediaChunkWriter() = default;

    // False when a sample now would have to wait; the caller drops it.
    virtual bool isReadyForMoreMediaData() const = 0;

    // Encodes one sample whose presentation time counts from the file's start.
    // False when refused; error() then says why.
    virtual bool append(const MediaSample& sample) = 0;

    // Flushes the encoder and writes the index. Blocking. True when the file is complete.
    virtual bool finish() = 0;

    // Abandons the file: closes it and removes it.
    virtual void cancel() = 0;

    // The last error, if any.
    virtual std::optional<std::string> error() const = 0;
};

class MediaChunkWriterFactory {
public:
    virtual ~MediaChunkWriterFactory() = default;
    // A writer that has written its file's header; throws MediaChunkWriterError.
    virtual std::unique_ptr<MediaChunkWriter> create(const std::filesystem::path& file,
                                                     const MediaChunkFormat& format) = 0;
};

class VideoTrackEncoder;

// FFmpeg: libx264 into MP4 for video, the native AAC encoder into M4A for audio;
// the container follows the file's extension. The video files of a factory
// are one track's chunks, following each other: a new one goes on with the
// encoder of the one before it while that encoder is in use (a rotation makes
// the next file before it finishes the last) and has the same format, and
// begins with a key frame; a file of another format (a track sped up for a busy
// machine, a camera that changed its size) opens an encoder of its own. An
// encoder ends with the last file that uses it. Give each video track a
// factory of its own.
class MediaChunkWriterFactoryLive final : public MediaChunkWriterFactory {
public:
    MediaChunkWriterFactoryLive();
    ~MediaChunkWriterFactoryLive() override;
    std::unique_ptr<MediaChunkWriter> create(const std::filesystem::path& file,
                                             const MediaChunkFormat& format) override;

    // How many video encoders the factory has opened.
    int encodersOpened() const;

private:
    mutable std::mutex lock;  // guards both below
    std::weak_ptr<VideoTrackEncoder> running;
    int opened = 0;
};

}  // namespace brivel
