// libbrivel-tempo.so: TempoModule over FFmpeg's atempo filter.
#include "RenderEngine/TempoModule.h"

#include "Foundation/VideoFrame.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace brivel {
namespace {

// Samples are interleaved stereo, so every float count is frames times this, matching the "stereo"
// layout set on the source.
constexpr int channelCount = 2;

// Freeing the graph also frees the filters allocated in it, so every early return below cleans up
// through this deleter.
struct GraphFree {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;

class FfmpegTempoModule final : public TempoModule {
public:
    // Builds abuffer, then one atempo per entry of tempos, then abuffersink. It feeds the samples
    // in blocks and collects what the sink yields after each block and after the end-of-stream
    // flush. Any FFmpeg failure gives nullopt; an empty tempos links the source straight to the
    // sink.
    std::optional<std::vector<float>> changeTempo(const std::vector<float>& samples, int rate,
                                                  const std::vector<double>& tempos) const override {
        // Every option is set as a typed value, never as text: FFmpeg reads texts with the C
        // library's strtod, which under a comma-decimal locale stops at the point of "1.5".
        GraphPtr graph(avfilter_graph_alloc());
        if (!graph) return std::nullopt;
        // Filters in one graph need distinct names, so each atempo gets "tempo0", "tempo1" and so
        // on.
        const auto make = [&](const char* filter, const std::string& name) {
            return avfilter_graph_alloc_filter(graph.get(), avfilter_get_by_name(filter), name.c_str());
        };
        AVFilterContext* source = make("abuffer", "in");
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, channelCount);
        // The buffer source takes its layout as a name (a text option in this FFmpeg).
        if (!source || av_opt_set_int(source, "sample_rate", rate, AV_OPT_SEARCH_CHILDREN) < 0 ||
            av_opt_set_sample_fmt(source, "sample_fmt", AV_SAMPLE_FMT_FLT, AV_OPT_SEARCH_CHILDREN) < 0 ||
            av_opt_set(source, "channel_layout", "stereo", AV_OPT_SEARCH_CHILDREN) < 0 ||
            av_opt_set_q(source, "time_base", AVRational{1, rate}, AV_OPT_SEARCH_CHILDREN) < 0 ||
            avfilter_init_str(source, nullptr) < 0)
            return std::nullopt;
        AVFilterContext* previous = source;
        // Tempos chain multiplicatively: {2, 2} plays the samples at 4x.
        for (std::size_t i = 0; i < tempos.size(); ++i) {
            AVFilterContext* tempo = make("atempo", "tempo" + std::to_string(i));
            if (!tempo || av_opt_set_double(tempo, "tempo", tempos[i], AV_OPT_SEARCH_CHILDREN) < 0 ||
                avfilter_init_str(tempo, nullptr) < 0 || avfilter_link(previous, 0, tempo, 0) < 0)
                return std::nullopt;
            previous = tempo;
        }
        AVFilterContext* sink = make("abuffersink", "out");
        // The sink offers only interleaved float, so each collected frame's data[0] can be read as
        // channelCount floats per sample.
        const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
        if (!sink ||
            av_opt_set_int_list(sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN) < 0 ||
            avfilter_init_str(sink, nullptr) < 0 || avfilter_link(previous, 0, sink, 0) < 0 ||
            avfilter_graph_config(graph.get(), nullptr) < 0)
            return std::nullopt;

        // Integer division drops a trailing odd float: 9 floats give 4 frames.
        const std::int64_t inFrames = static_cast<std::int64_t>(samples.size()) / channelCount;
        std::vector<float> out;
        VideoFramePtr frame(av_frame_alloc());
        if (!frame) return std::nullopt;
        const auto collect = [&] {
            // Takes every frame ready now; a negative return (no frame yet, or end of stream) ends
            // the loop.
            while (av_buffersink_get_frame(sink, frame.get()) >= 0) {
                const auto* data = reinterpret_cast<const float*>(frame->data[0]);
                out.insert(out.end(), data, data + static_cast<std::ptrdiff_t>(frame->nb_samples) * channelCount);
                av_frame_unref(frame.get());
            }
        };
        // 10000 frames go in as blocks of 4096, 4096 and 1808.
        constexpr std::int64_t block = 4096;
        for (std::int64_t first = 0; first < inFrames; first += block) {
            const int count = static_cast<int>(std::min(block, inFrames - first));
            VideoFramePtr input(av_frame_alloc());
            if (!input) return std::nullopt;
            input->nb_samples = count;
            input->format = AV_SAMPLE_FMT_FLT;
            input->sample_rate = rate;
            av_channel_layout_copy(&input->ch_layout, &stereo);
            // The time base is 1/rate, so pts counted in frames is the block's start time.
            input->pts = first;
            if (av_frame_get_buffer(input.get(), 0) < 0) return std::nullopt;
            std::copy_n(samples.data() + first * channelCount, count * channelCount,
                        reinterpret_cast<float*>(input->data[0]));
            if (av_buffersrc_add_frame_flags(source, input.get(), 0) < 0) return std::nullopt;
            collect();
        }
        // A null frame ends the stream, making atempo release the samples it still holds, which
        // the last collect() takes.
        if (av_buffersrc_add_frame_flags(source, nullptr, 0) < 0) return std::nullopt;
        collect();
        return out;
    }
};

}  // namespace
}  // namespace brivel

// Looked up by name in the shared library; the static module is built once and every call returns
// the same address.
extern "C" [[gnu::visibility("default")]] const brivel::TempoModule* brivel_tempo_module() {
    static const brivel::FfmpegTempoModule module;
    return &module;
}
