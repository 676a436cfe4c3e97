/*
 * Checks TrackTimeResolver, which maps session time onto recorded media chunks. Only sealed chunks
 * with playable media are kept, ordered by start. A session range is cut into media slices (which
 * chunk to read, and which part of its file) and gap slices. The tests cover fixed cases, the
 * playable end, point lookup by localTime, reading from a manifest, and a randomized check that
 * slices tile any range and agree with localTime. A timing check shows slicing grows linearly with
 * the chunk count. Local helpers build chunks and slices briefly and turn slices into text for
 * failure messages.
 */
#include "EditModel/TrackTimeResolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

namespace brivel {
namespace {

// Used as bad bounds and instants, for which the resolver must give no slices or no answer.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Arguments are path, sequence, session start, session end, media duration, and state. The media
// duration is the recorded file's length and may differ from end minus start. A chunk plays until
// the earlier of its session end and start plus media duration.
MediaChunkDescriptor chunk(const char* path, int sequence, double start, double end, double media,
                           MediaChunkState state = MediaChunkState::sealed) {
    return {path, sequence, start, end, media, state};
}

using Slices = std::vector<TrackTimelineSlice>;

// A media slice covers the session span start to end and reads the chunk's file from localStart to
// localEnd.
TrackTimelineSlice media(const MediaChunkDescriptor& c, double start, double end, double localStart,
                         double localEnd) {
    return TrackTimelineSlice::media({c, start, end, localStart, localEnd});
}
TrackTimelineSlice gap(double start, double end) { return TrackTimelineSlice::gap(start, end); }

// mediaRange() gives a pointer that is null for a gap, which is how gaps and media pieces are told
// apart here.
std::string describe(const Slices& slices) {
    std::string out;
    for (const auto& s : slices) {
        if (const auto* m = s.mediaRange())
            out += "media(" + m->chunk.relativePath + " " + std::to_string(m->sessionStart) + "-" +
                   std::to_string(m->sessionEnd) + " reads " + std::to_string(m->localStart) + "-" +
                   std::to_string(m->localEnd) + ") ";
        else
            out += "gap(" + std::to_string(s.sessionStart()) + "-" + std::to_string(s.sessionEnd()) + ") ";
    }
    return out;
}

}  // namespace

// Defined in brivel, outside the anonymous namespace, so gtest finds it by argument-dependent
// lookup and prints slices as text instead of raw bytes.
void PrintTo(const TrackTimelineSlice& slice, std::ostream* out) { *out << describe({slice}); }

namespace {

TEST(TrackTimeResolver, SlicesOfChunkSets) {
    const auto a05 = chunk("a", 0, 0, 5, 5);
    const auto b510 = chunk("b", 1, 5, 10, 5);
    // Starts one second after a05 ends and leaves a hole from 5 to 6.
    const auto b610 = chunk("b", 1, 6, 10, 4);
    // Overlaps b510 by 0.2 s, so b510 is entered 0.2 s into its file.
    const auto a052 = chunk("a", 0, 0, 5.2, 5.2);
    // Its file holds 4 s against a 5 s span, so it stops playing at 4.
    const auto short05 = chunk("s", 0, 0, 5, 4);
    const auto c15 = chunk("c", 0, 1, 5, 4);
    const auto seq3 = chunk("three", 3, 0, 5, 5);
    const auto seq1 = chunk("one", 1, 0, 3, 3);
    // Lies wholly inside a05's coverage, so it never plays.
    const auto inner = chunk("inner", 2, 1, 2, 1);
    // Starts at 3 inside a05 and runs past a05's end. It takes over at 5, reading from 5 - 3 = 2.
    const auto longer = chunk("long", 5, 3, 12, 9);
    struct Case {
        const char* name;
        std::vector<MediaChunkDescriptor> chunks;
        TimeRange range;
        Slices expected;
    };
    // Ranges that are empty, inverted, or non-finite give no slices at all, not a gap. A range
    // with no sealed chunk is one gap. An earlier chunk plays to its end before the next one takes
    // over, and equal starts go by lower sequence. Chunks with an empty or inverted span, zero
    // media, or a non-finite bound are dropped. Adjacent holes merge into one gap.
    const Case cases[] = {
        {"empty range", {a05}, {3, 3}, {}},
        {"inverted range", {a05}, {4, 3}, {}},
        {"infinite bound", {a05}, {0, inf}, {}},
        {"NaN bound", {a05}, {nan, 3}, {}},
        {"only open and discarded chunks", {chunk("o", 0, 0, 5, 5, MediaChunkState::open),
                                            chunk("d", 1, 5, 10, 5, MediaChunkState::discarded)},
         {0, 10}, {gap(0, 10)}},
        {"no chunks at all", {}, {2, 4}, {gap(2, 4)}},
        {"touching chunks", {b510, a05}, {0, 10}, {media(a05, 0, 5, 0, 5), media(b510, 5, 10, 0, 5)}},
        {"gap between chunks", {a05, b610}, {0, 10}, {media(a05, 0, 5, 0, 5), gap(5, 6), media(b610, 6, 10, 0, 4)}},
        {"overlap: the next chunk is entered inside its file", {a052, b510}, {0, 10},
         {media(a052, 0, 5.2, 0, 5.2), media(b510, 5.2, 10, 5.2 - 5.0, 5)}},
        {"short file leaves a gap", {short05}, {0, 5}, {media(short05, 0, 4, 0, 4), gap(4, 5)}},
        {"range inside a chunk", {a05}, {2, 3}, {media(a05, 2, 3, 2, 3)}},
        {"range past the last chunk", {a05}, {0, 8}, {media(a05, 0, 5, 0, 5), gap(5, 8)}},
        {"range before the first chunk", {c15}, {0, 5}, {gap(0, 1), media(c15, 1, 5, 0, 4)}},
        {"equal starts: lower sequence first", {seq3, seq1}, {0, 5},
         {media(seq1, 0, 3, 0, 3), media(seq3, 3, 5, 3, 5)}},
        {"a chunk inside an earlier one plays nothing", {a05, inner}, {0, 5}, {media(a05, 0, 5, 0, 5)}},
        {"a later chunk never cuts an earlier one short", {a05, longer}, {0, 12},
         {media(a05, 0, 5, 0, 5), media(longer, 5, 12, 2, 9)}},
        {"dropped chunks leave one merged gap",
         {chunk("empty span", 0, 4, 4, 1), chunk("no media", 1, 0, 3, 0), chunk("nan", 2, nan, 3, 3),
          chunk("inverted", 3, 3, 1, 2), chunk("infinite", 4, 0, inf, 2), b610},
         {0, 10}, {gap(0, 6), media(b610, 6, 10, 0, 4)}},
        {"gap, short file, gap merge into one", {chunk("x", 0, 2, 4, 1), chunk("y", 1, 6, 8, 2)}, {0, 8},
         {gap(0, 2), media(chunk("x", 0, 2, 4, 1), 2, 3, 0, 1), gap(3, 6), media(chunk("y", 1, 6, 8, 2), 6, 8, 0, 2)}},
        {"media past sessionEnd is never played", {chunk("over", 0, 0, 5, 7)}, {0, 6},
         {media(chunk("over", 0, 0, 5, 7), 0, 5, 0, 5), gap(5, 6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is checked twice. The mediaRanges list must equal the media slices in order,
        // with the gaps removed.
        const TrackTimeResolver resolver(c.chunks);
        const Slices got = resolver.slices(c.range);
        EXPECT_EQ(got, c.expected) << describe(got);
        std::vector<MediaChunkReadRange> expectedRanges;
        for (const auto& s : c.expected)
            if (s.mediaRange()) expectedRanges.push_back(*s.mediaRange());
        EXPECT_EQ(resolver.mediaRanges(c.range), expectedRanges);
    }
}

// The open chunk and the sealed chunk with zero media are both left out. Order follows start time,
// not sequence: early, with sequence 7, comes before late, with sequence 0.
TEST(TrackTimeResolver, KeepsOnlyPlayableChunksInOrder) {
    const auto late = chunk("late", 0, 10, 15, 5);
    const auto early = chunk("early", 7, 0, 5, 5);
    const TrackTimeResolver resolver({late, chunk("open", 1, 5, 10, 5, MediaChunkState::open), early,
                                      chunk("zero", 2, 5, 10, 0)});
    EXPECT_EQ(resolver.sealedChunks(), (std::vector<MediaChunkDescriptor>{early, late}));
    // The playable end is the latest effective end. Here it is late's 15. A 5 s span with 4 s of
    // media ends at 0 + 4 = 4. With no sealed chunk, the end is 0.
    EXPECT_EQ(resolver.playableSessionEnd(), 15);
    EXPECT_EQ(TrackTimeResolver({chunk("s", 0, 0, 5, 4)}).playableSessionEnd(), 4);
    EXPECT_EQ(TrackTimeResolver({chunk("d", 0, 0, 5, 5, MediaChunkState::discarded)}).playableSessionEnd(), 0);
    EXPECT_EQ(TrackTimeResolver(std::vector<MediaChunkDescriptor>{}).playableSessionEnd(), 0);
    // A chunk with negative times still counts by its own end.
    EXPECT_EQ(TrackTimeResolver({chunk("n", 0, -8, -3, 5)}).playableSessionEnd(), -3);
}

// a covers 0 to 5.2, and b covers 5 to 5 + 4 = 9. Ends are exclusive. An instant in the overlap
// goes to the earlier chunk, at 5.2 b answers with local time 0.2, and at 9 nothing answers.
TEST(TrackTimeResolver, LocalTime) {
    const auto a = chunk("a", 0, 0, 5.2, 5.2);
    const auto b = chunk("b", 1, 5, 10, 4);
    const TrackTimeResolver resolver({a, b});
    using LT = TrackTimeResolver::LocalTime;
    struct Case { const char* name; double t; std::optional<LT> expected; };
    const Case cases[] = {
        {"inside the first", 1.5, LT{a, 1.5}},
        {"overlap belongs to the first", 5.1, LT{a, 5.1}},
        {"at the first's end: the next covering chunk", 5.2, LT{b, 5.2 - 5.0}},
        {"at the second's effective end: nothing", 9, std::nullopt},
        {"before everything", -1, std::nullopt},
        {"NaN", nan, std::nullopt},
        {"infinity", inf, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolver.localTime(c.t), c.expected);
    }
    // A chunk that is not sealed never answers, even inside its span.
    EXPECT_EQ(TrackTimeResolver({chunk("o", 0, 0, 5, 5, MediaChunkState::open)}).localTime(1), std::nullopt);
}

// Only the first descriptor with the role is used, so the end is mic-first's 3, not mic-second's
// 9. A role with no descriptor behaves as if there were no chunks: the whole range is one gap.
TEST(TrackTimeResolver, ReadsTheFirstDescriptorOfARoleInTheManifest) {
    ProjectManifest manifest;
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
        {MediaTrackRole::camera, {chunk("cam", 0, 0, 5, 5)}},
        {MediaTrackRole::microphone, {chunk("mic-first", 0, 0, 3, 3)}},
        {MediaTrackRole::microphone, {chunk("mic-second", 0, 0, 9, 9)}},
    };
    EXPECT_EQ(TrackTimeResolver(manifest, MediaTrackRole::microphone).playableSessionEnd(), 3);
    EXPECT_EQ(TrackTimeResolver(manifest, MediaTrackRole::screen).slices({0, 2}), Slices{gap(0, 2)});
}

// Whatever the chunks, the slices tile the range: in order, without holes or
// overlaps, no two gaps side by side, and every media piece reads inside its file.
TEST(TrackTimeResolver, SlicesAlwaysTileTheRange) {
    // A fixed seed makes every run draw the same rounds, so a failure reproduces.
    std::mt19937 random(20260301);
    std::uniform_int_distribution<int> tenths(0, 300);
    std::uniform_int_distribution<int> count(0, 8);
    // Values 0 and 1 pick open and discarded; the other four pick sealed.
    std::uniform_int_distribution<int> stateDraw(0, 5);
    for (int round = 0; round < 400; ++round) {
        std::vector<MediaChunkDescriptor> chunks;
        const int n = count(random);
        for (int i = 0; i < n; ++i) {
            const double start = tenths(random) / 10.0;
            // A span adds up to 300 / 30 = 10 s and may add nothing. Media length may be 0 too, so
            // chunks that must be dropped also occur.
            const double end = start + tenths(random) / 30.0;
            const double mediaLength = tenths(random) / 30.0;
            const int s = stateDraw(random);
            // i % 3 makes sequences repeat, so ties in start and sequence occur as well.
            chunks.push_back(chunk("c", i % 3, start, end, mediaLength,
                                   s == 0 ? MediaChunkState::open
                                          : s == 1 ? MediaChunkState::discarded : MediaChunkState::sealed));
        }
        const double a = tenths(random) / 10.0 - 2;
        // The end lies at least 0.1 past the start, so the range is never empty and at least one
        // slice must come back.
        const double b = a + 0.1 + tenths(random) / 10.0;
        const TrackTimeResolver resolver(chunks);
        const Slices slices = resolver.slices({a, b});
        SCOPED_TRACE(describe(slices));
        ASSERT_FALSE(slices.empty());
        // Compared exactly: the outer bounds must be the range's own values, not recomputed ones.
        EXPECT_EQ(slices.front().sessionStart(), a);
        EXPECT_EQ(slices.back().sessionEnd(), b);
        for (std::size_t i = 0; i < slices.size(); ++i) {
            EXPECT_LT(slices[i].sessionStart(), slices[i].sessionEnd());
            if (i > 0) {
                EXPECT_EQ(slices[i - 1].sessionEnd(), slices[i].sessionStart());
                EXPECT_FALSE(slices[i - 1].isGap() && slices[i].isGap());
            }
            if (const auto* m = slices[i].mediaRange()) {
                EXPECT_GE(m->localStart, 0);
                EXPECT_LE(m->localEnd, m->chunk.mediaDuration);
                EXPECT_EQ(m->chunk.state, MediaChunkState::sealed);
                // The chunk read is the first playing there, as localTime picks it.
                const auto local = resolver.localTime(m->sessionStart);
                ASSERT_TRUE(local.has_value());
                EXPECT_EQ(local->chunk, m->chunk);
                EXPECT_EQ(local->localTime, m->localStart);
            } else {
                // A gap's start must be uncovered by any chunk as localTime sees it.
                EXPECT_FALSE(resolver.localTime(slices[i].sessionStart()).has_value());
            }
        }
    }
}

// A manifest may list any number of chunks: slicing grows linearly with them.
// Ten times the chunks take about ten times as long (best of three runs, so
// the machine's load weighs little); a scan of every chunk for every slice
// takes a hundred times as long.
TEST(TrackTimeResolverScale, SlicingGrowsLinearlyWithTheChunks) {
    // Chunk i spans i to i + 1.5 with 1.5 s of media. Every tenth chunk, for example chunk 9 at 9
    // to 9.5, lies inside chunk 8's 8 to 9.5 and plays nothing. That leaves the gap from 9.5 to 10
    // before chunk 10.
    const auto chunksOf = [](int n) {
        std::vector<MediaChunkDescriptor> chunks;
        for (int i = 0; i < n; ++i) {
            // Each chunk overlaps the next by half; every tenth lies inside its
            // predecessor and is never read, leaving a half-second hole after it.
            const double start = i;
            chunks.push_back(chunk("c", i, start, start + (i % 10 == 9 ? 0.5 : 1.5), 1.5));
        }
        return chunks;
    };
    // Runs the slicing three times and keeps the fastest time. The last result is left in slices
    // for the checks afterwards.
    const auto bestSeconds = [](const TrackTimeResolver& resolver, int n, Slices& slices) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto begin = std::chrono::steady_clock::now();
            slices = resolver.slices({0, static_cast<double>(n)});
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        }
        return best;
    };
    const int small = 20'000, large = 200'000;
    Slices slices;
    const double smallSeconds = bestSeconds(TrackTimeResolver(chunksOf(small)), small, slices);
    const double largeSeconds = bestSeconds(TrackTimeResolver(chunksOf(large)), large, slices);
    // Nine media slices and one gap for every ten chunks.
    ASSERT_EQ(slices.size(), static_cast<std::size_t>(large));
    EXPECT_EQ(slices[9], gap(9.5, 10));
    EXPECT_EQ(slices[10].mediaRange()->chunk.sequence, 10);
    // The bound of 40 lies between the 10 times of linear growth and the 100 times of a scan per
    // slice, leaving room for noise.
    EXPECT_LT(largeSeconds, 40 * smallSeconds) << smallSeconds << " s for " << small << ", " << largeSeconds << " s for "
                                               << large;
}

}  // namespace
}  // namespace brivel
