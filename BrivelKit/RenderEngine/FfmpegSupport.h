#pragma once
// Owning handles and small helpers over the FFmpeg C API, for this module's
// readers and writers.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "Project/PackageMedia.h"

#include <filesystem>
#include <memory>
#include <string>

namespace brivel {

using FormatInputPtr = MediaInputPtr;

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

struct SwsFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
using SwsContextPtr = std::unique_ptr<SwsContext, SwsFree>;

struct Ffmpeg {
    // Opens a movie file of a package (PackageMedia) for reading, with its stream
    // headers read. Null when the file cannot be opened as media.
    static FormatInputPtr openInput(const std::filesystem::path& file);

    // FFmpeg's text for an error code.
    static std::string errorText(int code);
};

}  // namespace brivel
