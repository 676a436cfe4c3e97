#pragma once
// Puts a newly recorded take in the place of part of a project.
//
// The take is appended behind the target's recorded timeline by the clip
// appender (so nothing of the old media is deleted: the replaced stretch only
// stops being played), with an edit-state transform that splices it in:
//  - a whole segment, chosen by id, or a source range inside one segment: the
//    segment is split around the range; the untouched head and tail keep the
//    segment's speed and mute, and the new piece plays the first range-length
//    of the take at speed 1, unmuted;
//  - the screen alone over a range (video only): the segments stay, a screen
//    media edit shows the take's picture over the range and freeze ranges are
//    cut out of it.
// Failures before the append change nothing; failures inside the transform are
// rolled back by the appender. One caller at a time per target.

#include "ProjectClipAppender.h"

#include "EditModel/TimeRange.h"

#include <exception>
#include <string>

namespace brivel {

class ProjectTakeReplaceError : public std::exception {
public:
    enum class Kind {
        replacementSegmentMissing = 1,          // payload: the segment id
        replacementMustBeInsideOneEditSegment,  // the range is not finite, not increasing, or spans segments
        replacementTakeTooShort,                // the take is shorter than the range (video only: also a bad range)
    };

    explicit ProjectTakeReplaceError(Kind kind, std::string segmentID = {});

    Kind kind() const { return errorKind; }
    const std::string& segmentID() const { return id; }
    // "replacementSegmentMissing(s2)", for logs.
    const char* what() const noexcept override { return text.c_str(); }

    bool operator==(const ProjectTakeReplaceError& other) const {
        return errorKind == other.errorKind && id == other.id;
    }

private:
    Kind errorKind;
    std::string id;
    std::string text;
};

struct ReplacedProjectTake {
    AppendedProjectClip appendedClip;
    std::string replacedSegmentID;  // the segment that now plays the take
    TimeRange replacedSessionRange;  // as requested, target source time

    bool operator==(const ReplacedProjectTake&) const = default;
};

class ProjectTakeReplacer {
public:
    ProjectTakeReplacer(ProjectStore store, ProjectClipAppender appender);

    ReplacedProjectTake replaceDetails(const std::filesystem::path& source, const std::filesystem::path& target,
                                       const std::string& replacingSegmentID, std::stop_token cancel = {}) const;
    std::filesystem::path replace(const std::filesystem::path& source, const std::filesystem::path& target,
                                  const std::string& replacingSegmentID, std::stop_token cancel = {}) const;

    ReplacedProjectTake replaceDetails(const std::filesystem::path& source, const std::filesystem::path& target,
                                       const TimeRange& replacingSessionRange, std::stop_token cancel = {}) const;
    std::filesystem::path replace(const std::filesystem::path& source, const std::filesystem::path& target,
                                  const TimeRange& replacingSessionRange, std::stop_token cancel = {}) const;

    std::filesystem::path replaceVideoOnly(const std::filesystem::path& source, const std::filesystem::path& target,
                                           const TimeRange& range, std::stop_token cancel = {}) const;

private:
    ReplacedProjectTake replace(const std::filesystem::path& source, const std::filesystem::path& target,
                                const EditSegment& selected, const TimeRange& range, std::stop_token cancel) const;
    std::vector<EditSegment> splicedSegments(const EditSegment& selected, const TimeRange& range,
                                             const std::string& replacementID, double sourceOffset,
                                             double sourceDuration) const;

    ProjectStore store;
    ProjectClipAppender appender;
};

}  // namespace brivel
