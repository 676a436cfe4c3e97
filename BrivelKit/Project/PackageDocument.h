#pragma once
// The one way a document of a project package is read.
//
// A package may come from anywhere, so a document is opened only when it is a
// regular file inside the package: its name is confined like every name taken
// from a document (PackagePath; a symbolic link that stays inside is
// followed, one that leaves is refused), it is opened without blocking (a FIFO
// or a device never stalls the reader) and read up to a size no real document
// reaches. Anything else fails with a filesystem_error naming the file.

#include "EditModel/CursorTimeline.h"
#include "Foundation/Json.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace brivel {

struct PackageDocument {
    // Larger than the cursor track of the longest take.
    static constexpr std::uintmax_t maximumBytes = 256u * 1024 * 1024;

    // What one kind of document may hold: a few times what the longest take
    // (twelve hours, ProjectLimits) writes into it, with room for keys a later
    // version may add, and nothing near what would make reading it cost more
    // than a few hundred megabytes.
    struct Shape {
        std::uintmax_t maximumBytes;
        JsonLimits json;
    };
    // project.json: chunk descriptors of every track (7 values, ~150 bytes each;
    // a twelve-hour take has ~35,000), nested track > chunks > chunk.
    static constexpr Shape manifest{32u * 1024 * 1024, {8, 4096, 2'000'000}};
    // recording.json: the same chunks as the journal lists them.
    static constexpr Shape recordingJournal{32u * 1024 * 1024, {8, 4096, 2'000'000}};
    // edit.json: segments, zooms, ranges and regions (a word cut per spoken word
    // of a twelve-hour take is ~100,000 segments), nested up to layer > overrides
    // > override > range.
    static constexpr Shape editState{32u * 1024 * 1024, {8, 4096, 2'000'000}};
    // cursor.json: one event of 5 values per pointer sample (60 a second for
    // twelve hours is ~2.6 million), nested events > event.
    static constexpr Shape cursorTrack{maximumBytes, {6, 256, 16'000'000}};
    // transcript.json: segments of a phrase's text with their words (a
    // twelve-hour take speaks ~100,000 words), nested segments > words > word;
    // no phrase or word of speech comes near the text bound.
    static constexpr Shape transcript{64u * 1024 * 1024, {8, 4096, 4'000'000}};

    // The whole content of the document `name` (a path relative to `package`).
    // Throws std::filesystem::filesystem_error when it cannot be read: missing
    // or unreadable (the system's error), outside the package
    // (operation_not_permitted), not a regular file (invalid_argument), or
    // larger than `limit` bytes (file_too_large).
    static std::string read(const std::filesystem::path& package, const std::string& name,
                            std::uintmax_t limit = maximumBytes);

    // The document `name` read as above and parsed within the shape: throws
    // filesystem_error as read() does, JsonDecodingError naming the document
    // when its text is malformed or goes past the shape.
    static Json parse(const std::filesystem::path& package, const std::string& name, const Shape& shape);

    // The cursor track `name`, read as above within the cursorTrack shape and decoded as
    // its text is read (CursorTimeline::parse): millions of events cost what they hold.
    static CursorTimeline cursorTimeline(const std::filesystem::path& package, const std::string& name);
};

}  // namespace brivel
