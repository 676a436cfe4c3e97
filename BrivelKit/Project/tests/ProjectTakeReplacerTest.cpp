/*
 * Checks ProjectTakeReplacer against packages written on disk: a 10-second target holding segments
 * a and b, and a take of a chosen length. Each replacer is built fresh from the fixture's store,
 * counting id source and fixed clock, so ids restart whenever `ids` is replaced and the saved
 * updatedAt is replacedAt. Splicing cases compare the returned segment id and appended clip, the
 * new segment list, and that nothing else in the edit state changed. Refusal cases compare the
 * thrown ProjectTakeReplaceError and a byte snapshot of the folder. The video-only case checks the
 * freeze ranges and the track edit it writes.
 */
#include "Project/ProjectTakeReplacer.h"

#include "ClipPackages.h"
#include "PackageSnapshot.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using namespace testing;  // the packages, ids, clock and folders of ClipPackages.h and PackageSnapshot.h
using ReplaceError = ProjectTakeReplaceError;

// Time of the fixed clock; every replacement that writes is expected to stamp updatedAt with it.
const char* const replacedAt = "2026-12-12T05:00:00Z";
const EditSegment segmentA("a", 0, 5, 2, true);  // fast and muted
const EditSegment segmentB("b", 5, 10, 1, false);

// Ids the appender hands out in order: 1 names the take folder, 2 the first new segment, 3 the next.
std::string id(int n) {
    // %012d zero-pads n to twelve digits, so id(3) ends in 000000000003.
    char text[64];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// Holds one store, id source and clock that every replacer() call shares, plus the paths of the
// two packages written by makePackages.
class ProjectTakeReplacerTest : public ::testing::Test {
protected:
    // A 10-second target with segments a and b, and a take of `takeSeconds`.
    void makePackages(double takeSeconds, std::vector<TimeRange> freezes = {}) { makePackages(scratch.path(), takeSeconds, freezes); }
    // The target's segments must cover its 10 s exactly: a is 0–5 and b is 5–10. Freeze ranges are
    // saved only when given, so other cases keep the edit state exactly as written.
    void makePackages(const fs::path& root, double takeSeconds, std::vector<TimeRange> freezes = {}) {
        ClipPackage targetSpec;
        targetSpec.duration = 10;
        targetSpec.screenSequences = {0, 1};
        targetSpec.segments = {segmentA, segmentB};
        target = targetSpec.write(root / "target.brivelproj");
        if (!freezes.empty()) {
            EditState state = store.loadEditState(target);
            state.screenFreezeRanges = freezes;
            store.saveEditState(state, target);
        }
        ClipPackage takeSpec;
        takeSpec.duration = takeSeconds;
        take = takeSpec.write(root / "take.brivelproj");
    }

    // Built on every call so each case starts from the current `ids` pointer; the same CountingIds
    // keeps counting across calls until it is replaced.
    ProjectTakeReplacer replacer() {
        return ProjectTakeReplacer(store, ProjectClipAppender({ids, clock, {}}));
    }

    ScratchFolder scratch;
    ProjectStore store;
    // Held by shared_ptr so the fixture can swap in a new counter while replacers built afterwards
    // pick it up.
    std::shared_ptr<CountingIds> ids = std::make_shared<CountingIds>();
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(testing::timeFromIso(replacedAt));
    fs::path target, take;
};

TEST_F(ProjectTakeReplacerTest, SplicesTheTakeIntoTheSegment) {
    // A selection is either a segment id or a time range; folderID is the counter value expected
    // to name the take's folder under takes/.
    struct Case {
        const char* name;
        std::variant<std::string, TimeRange> selection;
        double takeSeconds;
        std::string replacedID;
        int folderID;  // which id named the take's folder
        std::vector<EditSegment> segments;
    };
    // In "range inside a segment", [1,3] splits a (0–5, speed 2, muted): a keeps 0–1, the
    // replacement plays the take from 10 to 12 because the take is appended after the 10-second
    // target, and the tail resumes a at 3–5 with its speed and mute. When the range starts at a
    // segment's start, that segment keeps its id and the folder takes id(1). Otherwise a replace-
    // id is drawn first (id(1)), the folder gets id(2), and any tail id(3). Replacements play at
    // speed 1, unmuted.
    const std::vector<Case> cases = {
        {"whole segment by id", std::string("a"), 6, "a", 1, {{"a", 10, 15, 1, false}, segmentB}},
        {"range inside a segment", TimeRange{1, 3}, 6, "replace-" + id(1), 2,
         {{"a", 0, 1, 2, true}, {"replace-" + id(1), 10, 12, 1, false}, {"segment-" + id(3), 3, 5, 2, true}, segmentB}},
        {"range at the segment's start", TimeRange{0, 2}, 6, "a", 1,
         {{"a", 10, 12, 1, false}, {"segment-" + id(2), 2, 5, 2, true}, segmentB}},
        {"range at the segment's end", TimeRange{3, 5}, 6, "replace-" + id(1), 2,
         {{"a", 0, 3, 2, true}, {"replace-" + id(1), 10, 12, 1, false}, segmentB}},
        {"take exactly as long as the range", TimeRange{5, 6}, 1, "b", 1,
         {segmentA, {"b", 10, 11, 1, false}, {"segment-" + id(2), 6, 10, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        // A fresh counter per case makes the expected ids start again at 1.
        ids = std::make_shared<CountingIds>();
        makePackages(folder.path(), c.takeSeconds);
        const EditState before = store.loadEditState(target);
        // The variant chooses the overload: by segment id or by time range.
        const ReplacedProjectTake result =
            std::holds_alternative<std::string>(c.selection)
                ? replacer().replaceDetails(take, target, std::get<std::string>(c.selection))
                : replacer().replaceDetails(take, target, std::get<TimeRange>(c.selection));
        EXPECT_EQ(result.replacedSegmentID, c.replacedID);
        EXPECT_EQ(result.appendedClip,
                  (AppendedProjectClip{target, target / "takes" / IdGenerator::lowercased(id(c.folderID)), 10}));
        const EditState after = store.loadEditState(target);
        EXPECT_EQ(after.segments, c.segments);
        EXPECT_EQ(after.updatedAt, replacedAt);
        // Copies the result back over the two fields a replacement may change, so the comparison
        // covers every other field of the edit state.
        EditState rest = after;
        rest.segments = before.segments;
        rest.updatedAt = before.updatedAt;
        EXPECT_EQ(rest, before);  // nothing else moved
        // The take is appended to the target, so the length grows by the take's length, e.g. 10 +
        // 6 = 16.
        EXPECT_DOUBLE_EQ(store.loadManifest(target).durationSeconds, 10 + c.takeSeconds);
    }
}

// Each refusal must throw before writing anything: the whole scratch folder is compared byte for
// byte after every case.
TEST_F(ProjectTakeReplacerTest, RefusalsLeaveTheTargetAsItWas) {
    struct Case {
        const char* name;
        std::variant<std::string, TimeRange> selection;
        bool videoOnly;
        ReplaceError error;
    };
    // An infinite end is refused like any range that does not fit inside one segment.
    const double inf = std::numeric_limits<double>::infinity();
    // "take too short" asks for 4.5 s from the 4-second take. Every video-only case is expected to
    // report the short take, even the empty and cross-segment ranges.
    const std::vector<Case> cases = {
        {"unknown id", std::string("zz"), false, ReplaceError(ReplaceError::Kind::replacementSegmentMissing, "zz")},
        {"empty range", TimeRange{2, 2}, false, ReplaceError(ReplaceError::Kind::replacementMustBeInsideOneEditSegment)},
        {"endless range", TimeRange{2, inf}, false, ReplaceError(ReplaceError::Kind::replacementMustBeInsideOneEditSegment)},
        {"across segments", TimeRange{4, 6}, false, ReplaceError(ReplaceError::Kind::replacementMustBeInsideOneEditSegment)},
        {"take too short", TimeRange{0, 4.5}, false, ReplaceError(ReplaceError::Kind::replacementTakeTooShort)},
        {"video only, empty range", TimeRange{2, 2}, true, ReplaceError(ReplaceError::Kind::replacementTakeTooShort)},
        {"video only, across segments", TimeRange{4, 6}, true, ReplaceError(ReplaceError::Kind::replacementTakeTooShort)},
        {"video only, take too short", TimeRange{0, 4.5}, true, ReplaceError(ReplaceError::Kind::replacementTakeTooShort)},
    };
    // One 4-second take and one target serve all cases, since no case may change them.
    makePackages(4);
    const auto before = snapshotOf(scratch.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            if (c.videoOnly) replacer().replaceVideoOnly(take, target, std::get<TimeRange>(c.selection));
            else if (std::holds_alternative<std::string>(c.selection))
                replacer().replace(take, target, std::get<std::string>(c.selection));
            else replacer().replace(take, target, std::get<TimeRange>(c.selection));
            // Reached only when the call returned without throwing.
            ADD_FAILURE() << "replaced";
        } catch (const ReplaceError& e) {
            EXPECT_EQ(e, c.error);
        }
        EXPECT_EQ(snapshotOf(scratch.path()), before);
    }
}

TEST_F(ProjectTakeReplacerTest, VideoOnlyShowsTheTakesPictureOverTheRange) {
    // Freezes straddle both edges of the coming range [2,5], one lies wholly inside it, and one
    // lies past it.
    makePackages(4, {{1, 3}, {3.5, 4}, {4, 6}, {8, 9}});
    const EditState before = store.loadEditState(target);
    // Video-only replacement returns the target's path and leaves segments and updatedAt as they
    // were.
    EXPECT_EQ(replacer().replaceVideoOnly(take, target, {2, 5}), target);
    const EditState after = store.loadEditState(target);
    EXPECT_EQ(after.segments, before.segments);
    EXPECT_EQ(after.updatedAt, before.updatedAt);
    // Freezes are cut back at the range's edges: {1,3} becomes {1,2}, {4,6} becomes {5,6}, {3.5,4}
    // lies inside and is gone, and {8,9} is untouched.
    EXPECT_EQ(after.screenFreezeRanges, (std::vector<TimeRange>{{1, 2}, {5, 6}, {8, 9}}));
    ASSERT_TRUE(after.trackMediaEdits.has_value());
    // One screen edit over [2,5] whose source starts at 10, where the take sits after the
    // 10-second target. Time 3 is 1 s into the range, so its picture comes from 10 + 1 = 11.
    EXPECT_EQ(*after.trackMediaEdits,
              (std::vector<TrackMediaEdit>{{id(2), MediaTrackRole::screen, {2, 5}, 10.0, std::nullopt}}));
    // The picture comes from the take, appended at 10 s.
    EXPECT_EQ(after.screenImageTime(3, 30), 11);
}

}  // namespace
}  // namespace brivel
