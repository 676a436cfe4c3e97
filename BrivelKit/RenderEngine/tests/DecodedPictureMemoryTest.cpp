/*
 * Checks that VideoFileDecoder hands out pictures whose visible pixels equal, plane by plane, what
 * a plain FFmpeg decode of the same file gives, for line widths off the alignment and for one or
 * many decoding threads. planesOf drops each line's padding so only visible pixels are compared,
 * and decodedByFFmpegAlone is the reference decode. The second test checks that a decoder opened
 * after an earlier one was destroyed gets its first picture in memory the earlier one used.
 */
#include "RenderEngine/DecodedPictureMemory.h"

#include "TemporaryFolder.h"
#include "TestMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace brivel {
namespace {

// The visible pixels of each plane, row by row, without the padding at the lines' ends.
std::vector<std::vector<std::uint8_t>> planesOf(const AVFrame& frame) {
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    std::vector<std::vector<std::uint8_t>> planes;
    // Only the first three planes are read, so the comparison covers a three-plane layout.
    for (int plane = 0; plane < 3; ++plane) {
        const bool chroma = plane > 0;
        // Chroma sizes round up: with a shift of 1, width 198 gives 99 and height 110 gives 55.
        const int width = chroma ? AV_CEIL_RSHIFT(frame.width, format->log2_chroma_w) : frame.width;
        const int height = chroma ? AV_CEIL_RSHIFT(frame.height, format->log2_chroma_h) : frame.height;
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < height; ++y) {
            // linesize can exceed the width, so only width bytes of each row are kept.
            const std::uint8_t* row = frame.data[plane] + std::ptrdiff_t(y) * frame.linesize[plane];
            pixels.insert(pixels.end(), row, row + width);
        }
        planes.push_back(std::move(pixels));
    }
    return planes;
}

// Every picture of `file` as FFmpeg's own buffers hold it.
std::vector<std::vector<std::vector<std::uint8_t>>> decodedByFFmpegAlone(const std::filesystem::path& file) {
    std::vector<std::vector<std::vector<std::uint8_t>>> pictures;
    AVFormatContext* input = nullptr;
    // A file that cannot be opened gives an empty list, which fails the later size assertion.
    if (avformat_open_input(&input, file.c_str(), nullptr, nullptr) < 0) return pictures;
    avformat_find_stream_info(input, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, input->streams[stream]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Takes every finished picture before the next packet goes in, so pictures keep their output
    // order.
    const auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            pictures.push_back(planesOf(*frame));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        // Packets of other streams, such as audio, are dropped.
        if (packet->stream_index == stream) avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
    }
    // A null packet flushes the decoder, so the pictures it still holds come out in the last
    // drain.
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&input);
    return pictures;
}

TEST(DecodedPictureMemory, PicturesReadAsFFmpegsOwnBuffersHoldThem) {
    test::TemporaryFolder folder;
    // Sizes whose lines are no multiple of the alignment; one decoding thread and many (whose
    // threads ask for pictures side by side).
    struct Case {
        int width, height, threads;
    };
    for (const Case& c : {Case{198, 110, 1}, Case{198, 110, 0}, Case{640, 362, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", threads " + std::to_string(c.threads));
        const auto file = folder / (std::to_string(c.width) + "x" + std::to_string(c.height) + ".mp4");
        // Cases of the same size share one file: 198x110 is written once and read with 1 and 0
        // threads.
        if (!std::filesystem::exists(file)) test::writeCounterFile(file, 0, 12, c.width, c.height);
        const auto expected = decodedByFFmpegAlone(file);
        ASSERT_EQ(expected.size(), 12u);
        auto decoder = VideoFileDecoder::open(file, c.threads);
        ASSERT_TRUE(decoder);
        std::size_t index = 0;
        while (auto picture = decoder->next()) {
            ASSERT_LT(index, expected.size());
            EXPECT_EQ(picture->frame->width, c.width);
            // The counter drawn into each picture shows it came in order, not just with equal
            // pixels.
            EXPECT_EQ(test::counterOf(*picture->frame), int(index));
            EXPECT_TRUE(planesOf(*picture->frame) == expected[index]) << "picture " << index;
            ++index;
        }
        EXPECT_EQ(index, expected.size());
    }
}

TEST(DecodedPictureMemory, ADecoderOpenedLaterTakesTheMemoryOfOnesBefore) {
    test::TemporaryFolder folder;
    const auto file = folder / "chunk.mp4";
    test::writeCounterFile(file, 0, 4, 1280, 720);
    // Holds the first buffer's address of every picture the first decoder gave; that decoder is
    // destroyed at the end of the block, before the second one opens.
    std::set<const std::uint8_t*> usedBefore;
    {
        auto decoder = VideoFileDecoder::open(file, 1);
        ASSERT_TRUE(decoder);
        while (auto picture = decoder->next()) usedBefore.insert(picture->frame->buf[0]->data);
    }
    // The next chunk's decoder: its first picture is in memory decoded into before, not new.
    auto later = VideoFileDecoder::open(file, 1);
    ASSERT_TRUE(later);
    const auto picture = later->next();
    ASSERT_TRUE(picture);
    EXPECT_EQ(test::counterOf(*picture->frame), 0);
    // Finding the address among those used before shows the memory was reused, not newly
    // allocated.
    EXPECT_TRUE(usedBefore.count(picture->frame->buf[0]->data)) << "the first picture came from new memory";
}

}  // namespace
}  // namespace brivel
