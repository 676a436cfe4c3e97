#include "EditModel/Timeline.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

// A: source 0..10 at speed 1; B: source 20..30 at speed 2.
const std::vector<EditSegment> ab = {EditSegment("A", 0, 10, 1, false), EditSegment("B", 20, 30, 2, false)};
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Timeline, EditedDuration) {
    EXPECT_EQ(Timeline::editedDuration(ab), 15);
    EXPECT_EQ(Timeline::editedDuration({}), 0);
}

TEST(Timeline, EditedTimeForSource) {
    struct Case { double source; double edited; };
    const Case cases[] = {{5, 5}, {10, 10}, {15, 10}, {25, 12.5}, {30, 15}, {40, 15}, {-1, 0}, {nan, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Timeline::editedTime(c.source, ab), c.edited);
    }
    EXPECT_EQ(Timeline::editedTime(5, {}), 0);
}

TEST(Timeline, TimesAndSpansWithATakePlayedBetweenEarlierParts) {
    // A 60 s take whose part 20..30 was re-recorded: the new take, appended at 61.4 s of the
    // recording, plays between the head and the tail; the recording's 50..55 was cut earlier.
    const std::vector<EditSegment> replaced = {EditSegment("head", 0, 20, 1, false),
                                               EditSegment("take", 61.4, 71.4, 1, false),
                                               EditSegment("tail", 30, 50, 1, false),
                                               EditSegment("end", 55, 60, 2, false)};
    struct Case { double source; double edited; bool played; };
    const Case cases[] = {{10, 10, true},    {61.4, 20, true},  {70, 28.6, true},  {30, 30, true},
                          {45, 45, true},    {57, 51, true},    {25, 30, false},   {52, 50, false},
                          {61, 20, false},   {75, 52.5, false}, {nan, 52.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_NEAR(Timeline::editedTime(c.source, replaced), c.edited, 1e-9);
        // A moment the edit plays maps back to itself.
        if (c.played) EXPECT_NEAR(Timeline::sourceTime(c.edited, replaced), c.source, 1e-9);
    }

    struct Span { TimeRange source; std::optional<TimeRange> edited; };
    const Span spans[] = {
        {{56, 60}, TimeRange{50.5, 52.5}},   // up to the end of a part that plays last
        {{15, 25}, TimeRange{15, 20}},       // into the replaced part
        {{25, 35}, TimeRange{30, 35}},       // out of it
        {{15, 35}, TimeRange{15, 35}},       // over it: the take plays in between
        {{62, 80}, TimeRange{20.6, 30}},     // the new take, past its end
        {{21, 29}, std::nullopt},            // wholly replaced
        {{50.5, 54}, std::nullopt},          // wholly cut
    };
    for (const Span& c : spans) {
        SCOPED_TRACE(c.source.start);
        const std::optional<TimeRange> edited = Timeline::editedSpan(c.source, replaced);
        ASSERT_EQ(edited.has_value(), c.edited.has_value());
        if (!edited) continue;
        EXPECT_NEAR(edited->start, c.edited->start, 1e-9);
        EXPECT_NEAR(edited->end, c.edited->end, 1e-9);
    }
}

TEST(Timeline, EditedPiecesOfASourceSpan) {
    using Piece = Timeline::EditedPiece;
    struct Case { const char* name; TimeRange span; std::vector<Piece> pieces; double length; };
    const Case cases[] = {
        {"inside a 2x segment", {22, 30}, {{1, 22, 30, 11, 4}}, 4},
        {"across a cut into a 2x segment", {8, 24}, {{0, 8, 10, 8, 2}, {1, 20, 24, 10, 2}}, 4},
        {"wholly cut", {12, 18}, {}, 0},
        {"inverted", {9, 3}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Timeline::editedPieces(c.span, ab), c.pieces);
        EXPECT_EQ(Timeline::editedLength(c.span, ab), c.length);
    }
}

TEST(Timeline, SourceTimeForEdited) {
    struct Case { double edited; double source; };
    const Case cases[] = {{5, 5}, {10, 20}, {10 - 0.5e-9, 20}, {12.5, 25}, {15, 30}, {100, 30}, {-3, 0}, {nan, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edited);
        EXPECT_EQ(Timeline::sourceTime(c.edited, ab), c.source);
    }
    EXPECT_EQ(Timeline::sourceTime(3, {}), 0);
}

TEST(Timeline, SegmentAtEdited) {
    struct Case { double edited; const char* id; };
    const Case cases[] = {{9.9, "A"}, {10, "B"}, {10 - 0.5e-9, "B"}, {100, "B"}, {-3, "A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edited);
        const auto s = Timeline::segment(c.edited, ab);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->id, c.id);
    }
    EXPECT_EQ(Timeline::segment(1, {}), std::nullopt);
}

TEST(Timeline, LateFirstSegmentAndClampedSpeeds) {
    const std::vector<EditSegment> late = {EditSegment("L", 5, 9, 1, false)};
    EXPECT_EQ(Timeline::editedTime(2, late), 0);
    EXPECT_EQ(Timeline::sourceTime(-3, late), 5);

    // A speed field holding 8 maps like 4; one holding NaN maps like 1.
    std::vector<EditSegment> odd = {EditSegment("F", 0, 8, 1, false), EditSegment("N", 10, 14, 1, false)};
    odd[0].speed = 8;
    odd[1].speed = nan;
    EXPECT_EQ(Timeline::editedDuration(odd), 2 + 4);
    EXPECT_EQ(Timeline::editedTime(4, odd), 1);
    EXPECT_EQ(Timeline::sourceTime(1, odd), 4);
    EXPECT_EQ(Timeline::sourceTime(3, odd), 11);
    EXPECT_EQ(Timeline::minSegmentLength, 0.5);
}

TEST(Timeline, SegmentLookupAgreesWithSourceTime) {
    // Walk the edited axis finely, including boundary neighbourhoods: the segment
    // returned must contain the source time returned.
    for (double e = -1; e <= 16; e += 0.0625) {
        for (double nudge : {0.0, -0.5e-9, 0.5e-9}) {
            const double t = e + nudge;
            const auto s = Timeline::segment(t, ab);
            const double source = Timeline::sourceTime(t, ab);
            ASSERT_TRUE(s.has_value());
            EXPECT_GE(source, s->start) << t;
            EXPECT_LE(source, s->end) << t;
        }
    }
}

// The walk over ascending times answers exactly as sourceTime, across cuts,
// speeds, a segment that ends before it starts, boundaries and past the end.
TEST(Timeline, SourceTimeWalkAgreesWithSourceTime) {
    std::vector<EditSegment> edit = {EditSegment("A", 0, 10, 1, false), EditSegment("B", 20, 30, 2, false),
                                     EditSegment("C", 31, 31.1, 0.5, false), EditSegment("D", 50, 49, 1, false),
                                     EditSegment("E", 60, 61, 1, false), EditSegment("F", 70, 70, 1, false),
                                     EditSegment("G", 80, 82, 4, false)};
    edit[3].end = 49;  // inverted: a negative edited length
    for (const std::vector<EditSegment>& segments : {edit, ab, std::vector<EditSegment>{}}) {
        Timeline::SourceTimeWalk walk(segments);
        for (int i = -5; i < 600; ++i) {
            for (double nudge : {-0.5e-9, 0.0, 0.5e-9}) {
                const double t = i / 30.0 + nudge;
                EXPECT_EQ(walk.sourceTime(t), Timeline::sourceTime(t, segments)) << t;
                if (!segments.empty()) EXPECT_EQ(segments[walk.segment()].id, Timeline::segment(t, segments)->id) << t;
            }
        }
    }
}

}  // namespace
}  // namespace brivel
