#pragma once
// Owning handles over FFmpeg's C objects, for every module that reads, writes,
// encodes, decodes or converts media: each frees its object the way FFmpeg
// asks for, once, when it goes out of scope. Header-only: a module that uses a
// handle links the FFmpeg library the object belongs to.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "Foundation/VideoFrame.h"

#include <memory>

namespace brivel {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Frames of any kind (pictures or audio) share the frame type's handle.
using FramePtr = VideoFramePtr;

struct SwsFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
using SwsContextPtr = std::unique_ptr<SwsContext, SwsFree>;

struct SwrFree {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
using SwrContextPtr = std::unique_ptr<SwrContext, SwrFree>;

// A container opened for reading (avformat_open_input).
struct FormatInputClose {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using FormatInputPtr = std::unique_ptr<AVFormatContext, FormatInputClose>;

// A container made for writing (avformat_alloc_output_context2): its file, if
// opened, is closed, then the context is freed. Writing the trailer is the
// owner's business; a context freed without it leaves an unfinished file.
struct FormatOutputFree {
    void operator()(AVFormatContext* c) const {
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using FormatOutputPtr = std::unique_ptr<AVFormatContext, FormatOutputFree>;

}  // namespace brivel
