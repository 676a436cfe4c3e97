#pragma once
// Replacement media over a span of source time on one track, without touching
// the segments: a voice-over, a silenced microphone range, or a range of the
// screen shown from elsewhere in the screen track.
//
// Over `range` (start included, end excluded) the track plays:
//   relativeFile present             -> that file, from sourceStart (0 when absent)
//   no file, sourceStart present     -> its own media from sourceStart (track time)
//   neither                          -> nothing: silent audio, no video
//
// A sound file marked `atEditedSpeed` was recorded against the edit as it plays
// (a voice-over): it runs one second per second of edited time from where the
// range begins in the edit, whatever the speed of the segments under it. Without
// the mark (every edit stored before it existed) the file runs along source time
// and plays at the segments' speed like the recording it replaces.
//
// Nothing is checked on read: an inverted range, a negative sourceStart or a
// missing file loads as it is. `relativeFile` comes from a document: open it
// only through file().

#include "Foundation/IdGenerator.h"
#include "MediaTrackRole.h"
#include "TimeRange.h"

#include <filesystem>
#include <optional>
#include <string>

namespace brivel {

struct TrackMediaEdit {
    std::string id;  // a new upper-case UUID text from its producer
    MediaTrackRole role = MediaTrackRole::microphone;
    TimeRange range;
    std::optional<double> sourceStart;
    std::optional<std::string> relativeFile;  // relative to the package directory
    bool atEditedSpeed = false;

    // A voice-over take over `range`: microphone, from 0 of "voiceovers/<UUID>.m4a",
    // whose UUID is also the edit's id, at edited speed.
    static TrackMediaEdit voiceOver(const TimeRange& range, IdGenerator& ids);
    // The microphone silenced over `range`.
    static TrackMediaEdit silencedMicrophone(const TimeRange& range, IdGenerator& ids);
    // The screen over `range` shown from `sourceStart` of the screen track.
    static TrackMediaEdit replacedScreen(const TimeRange& range, double sourceStart, IdGenerator& ids);

    // The replacement file inside `packageDirectory`, or no value when the edit has
    // none or its path would leave the package (see PackagePath).
    std::optional<std::filesystem::path> file(const std::filesystem::path& packageDirectory) const;

    bool operator==(const TrackMediaEdit&) const = default;

    static TrackMediaEdit fromJson(const Json& j);
    Json toJson() const;  // "sourceStart" and "relativeFile" only when present, "atEditedSpeed" only when set
};

}  // namespace brivel
