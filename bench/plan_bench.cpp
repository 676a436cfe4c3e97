// plan_bench: the plan of an export (every output frame with the moment of the
// recording it shows, the read ranges of every track) for edits of 10,000,
// 100,000 and 200,000 one-frame segments at 30 fps, the cut kind a word-by-word
// cleanup leaves. The plan is computed before the first frame is rendered, so
// the user waits on all of it. Linear: the time per segment stays flat from
// 10,000 to 200,000; for contrast, the same frames mapped one by one from the
// start of the edit, at 10,000 segments.
//
// Usage: plan_bench [ROUNDS]

#include "EditModel/Timeline.h"
#include "RenderEngine/RenderPlan.h"

#include "Foundation/NumberFormat.h"
#include "BenchTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <malloc.h>
#include <string>
#include <vector>

using namespace brivel;

namespace {

constexpr int fps = 30;

// `count` segments of one frame each, with a frame cut out between neighbours.
EditState oneFrameSegments(int count) {
    EditState state = EditState::initial(0, "2026-12-12T03:00:00Z", std::nullopt, std::nullopt, std::nullopt);
    state.segments.clear();
    state.segments.reserve(count);
    for (int i = 0; i < count; ++i) {
        EditSegment segment;
        segment.id = "s" + std::to_string(i + 1);
        segment.start = 2.0 * i / fps;
        segment.end = segment.start + 1.0 / fps;
        segment.speed = 1;
        state.segments.push_back(std::move(segment));
    }
    return state;
}

ProjectManifest take(int segments) {
    return ProjectManifest::standard(2.0 * segments / fps, 1920, 1080, fps, true, true, true, "2026-12-12T03:00:00Z",
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, RecordingMode::screen,
                                     std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Freed plans stay with the allocator, so that every round after the first times
    // the planning rather than the kernel handing out fresh pages.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::cout << "export plan of one-frame segments at " << fps << " fps, best of " << rounds << " rounds\n"
              << "  segments   frames   plan ms   us/segment   per segment vs 10,000\n";
    double firstPerSegment = 0;
    std::size_t frames = 0;
    // A first plan touches the allocator's pages, so that the smallest edit is not charged for them.
    frames = RenderPlan::make(oneFrameSegments(200'000), take(200'000)).frames.size();
    for (const int count : {10'000, 100'000, 200'000}) {
        const EditState state = oneFrameSegments(count);
        const ProjectManifest manifest = take(count);
        const double seconds = bench::bestSeconds(rounds, [&] { frames = RenderPlan::make(state, manifest).frames.size(); });
        const double perSegment = seconds / count;
        if (firstPerSegment == 0) firstPerSegment = perSegment;
        std::cout << "  " << count << "   " << frames << "   " << NumberFormat::fixed(seconds * 1e3, 1) << "   "
                  << NumberFormat::fixed(perSegment * 1e6, 3) << "   " << NumberFormat::fixed(perSegment / firstPerSegment, 2)
                  << "\n";
    }

    // Reference: each frame looked up from the start of the edit.
    const EditState state = oneFrameSegments(10'000);
    const double plan = bench::bestSeconds(rounds, [&] { frames = RenderPlan::make(state, take(10'000)).frames.size(); });
    double sink = 0;
    const double oneByOne = bench::bestSeconds(1, [&] {
        for (std::size_t i = 0; i < frames; ++i) sink += Timeline::sourceTime(static_cast<double>(i) / fps, state.segments);
    });
    std::cout << "  reference at 10,000 segments, frames mapped one by one: " << NumberFormat::fixed(oneByOne * 1e3, 1)
              << " ms; ratio plan / reference: " << NumberFormat::fixed(plan / oneByOne, 4) << (sink < 0 ? " " : "")
              << "\n";
    return 0;
}
