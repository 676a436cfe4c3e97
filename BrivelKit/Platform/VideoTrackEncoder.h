#pragma once
// The H.264 encoder of one video track, running across the track's chunk
// files. It is opened for the track's first file and encodes every frame of
// the take; each file's first frame is forced to an IDR frame, and the
// encoder's headers (SPS/PPS, out of band for MP4) go into each file's own
// header, so that every file decodes on its own. A file is then only a muxer:
// switching files costs a file and its header, never a new encoder (whose
// start and first touch of its memory cost tens of frames' worth of work).
//
// Every packet goes to the file whose frame it encodes: frames leave the
// encoder in the order they came in (no B-frames), so the frames sent and
// not yet out are kept in order with their files. With zero latency each
// frame comes out as it goes in; an encoder that held frames back would still
// have each packet land in its own file, and a file waits at its end until
// its last frame is out.
//
// Thread contract: one thread appends (the track's writer queue); a file may
// be released or abandoned from another. Everything here runs under one lock,
// which is held while a frame is encoded and its packet written.

#include "FFmpegChunkWriter.h"

#include "Foundation/FfmpegHandles.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

class VideoTrackEncoder {
public:
    // A file the encoder serves: it receives the packets of its frames.
    class Outlet {
    public:
        virtual ~Outlet() = default;
        // Writes one packet whose times are in encoder ticks. False: the file failed.
        virtual bool writeEncoded(AVPacket& packet, std::int64_t duration) = 0;

    private:
        friend class VideoTrackEncoder;
        std::optional<std::int64_t> timeOffset;  // encoder ticks at the file's time 0
        int framesInside = 0;                    // sent, not yet out
        bool attached = false;
    };

    // Opens libx264 (throws MediaChunkWriterError); `globalHeader`: the headers out of band.
    VideoTrackEncoder(const VideoChunkFormat& format, bool globalHeader);
    ~VideoTrackEncoder();

    // Whether a new file of this format and container goes on with this encoder.
    bool serves(const VideoChunkFormat& format, bool globalHeader) const;

    // The encoder, for the stream parameters of a new file (read while attaching).
    const AVCodecContext& context() const { return *codec; }

    // A new file joins; its first frame will be a key frame.
    void attach(Outlet& file);

    // Encodes `source` at `filePts` (ticks of the file, 1/90000 s) for `file`.
    // False with `error` set when the frame cannot be encoded or its packet written.
    bool encode(Outlet& file, const AVFrame& source, std::int64_t filePts, std::int64_t duration, std::string& error);

    // The file ends: returns once every frame sent for it has come out (its packets
    // written); no packet reaches it afterwards. When no other file is attached
    // and frames of it are still inside, the encoder is drained and ends there.
    bool release(Outlet& file, std::string& error);

    // The file is abandoned: packets of its frames still inside are thrown away.
    void abandon(Outlet& file);

    // x264 describes itself (version and settings) in SEI units before the first
    // frame it encodes; later files begin with them too, as a new encoder's do.
    const std::vector<std::uint8_t>& description() const { return describedAs; }

private:
    struct Sent {
        Outlet* file;  // null once its file was abandoned
        std::int64_t duration;
    };

    bool receivePackets(std::string& error);  // under the lock

    const VideoChunkFormat format;
    const bool globalHeader;
    CodecContextPtr codec;
    SwsContextPtr scaler;
    int scalerWidth = 0;
    int scalerHeight = 0;
    int scalerFormat = -1;
    VideoFramePtr picture;
    PacketPtr packet;
    std::int64_t nextTime = 0;  // encoder ticks just after the last frame sent
    std::vector<std::uint8_t> describedAs;
    bool described = false;
    bool ended = false;
    int attachedFiles = 0;
    std::deque<Sent> inside;  // frames sent and not yet out, in order

    mutable std::mutex lock;
    std::condition_variable framesOut;
};

}  // namespace brivel
