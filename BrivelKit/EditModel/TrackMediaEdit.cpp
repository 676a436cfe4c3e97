/*
 * Builds the three kinds of replacement edit, each with a fresh id from the generator, resolves an
 * edit's file inside a package, and converts edits to and from JSON. A false atEditedSpeed is left
 * out on write and read back as false, so it round-trips unchanged.
 */
#include "TrackMediaEdit.h"

#include "PackagePath.h"

namespace brivel {

TrackMediaEdit TrackMediaEdit::voiceOver(const TimeRange& range, IdGenerator& ids) {
    std::string id = ids.makeUuid();
    // The same UUID names both the edit and its take, so the file path follows from the id.
    std::string file = "voiceovers/" + id + ".m4a";
    return TrackMediaEdit{std::move(id), MediaTrackRole::microphone, range, 0.0, std::move(file), true};
}

TrackMediaEdit TrackMediaEdit::silencedMicrophone(const TimeRange& range, IdGenerator& ids) {
    // With neither sourceStart nor a file, the track plays nothing over the range.
    return TrackMediaEdit{ids.makeUuid(), MediaTrackRole::microphone, range, std::nullopt, std::nullopt};
}

TrackMediaEdit TrackMediaEdit::replacedScreen(const TimeRange& range, double sourceStart, IdGenerator& ids) {
    // A sourceStart with no file replays the screen track's own media from that track time.
    return TrackMediaEdit{ids.makeUuid(), MediaTrackRole::screen, range, sourceStart, std::nullopt};
}

std::optional<std::filesystem::path> TrackMediaEdit::file(const std::filesystem::path& packageDirectory) const {
    if (!relativeFile) return std::nullopt;
    return PackagePath::resolve(packageDirectory, *relativeFile);
}

TrackMediaEdit TrackMediaEdit::fromJson(const Json& j) {
    json::expectObject(j, "TrackMediaEdit");
    TrackMediaEdit e;
    e.id = json::required<std::string>(j, "id");
    e.role = json::required<MediaTrackRole>(j, "role");
    e.range = json::required<TimeRange>(j, "range");
    e.sourceStart = json::optional<double>(j, "sourceStart");
    e.relativeFile = json::optional<std::string>(j, "relativeFile");
    // An absent mark reads as false, so such an edit's file runs along source time at the
    // segments' speed.
    e.atEditedSpeed = json::optional<bool>(j, "atEditedSpeed").value_or(false);
    return e;
}

Json TrackMediaEdit::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "role", role);
    json::put(j, "range", range);
    json::put(j, "sourceStart", sourceStart);
    json::put(j, "relativeFile", relativeFile);
    if (atEditedSpeed) json::put(j, "atEditedSpeed", true);
    return j;
}

}  // namespace brivel
