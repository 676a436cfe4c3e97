#pragma once
// Measures the playable duration of one media file (MP4/MOV, M4A and the other
// containers the recorder and the editor use).
//
// The probe never fails: a missing file, a file that is not media, a truncated
// chunk whose index was never written, or a duration that is unknown, not
// finite or negative all give no value. A file of zero length in time gives 0.
// Safe to call from any thread, for many files at once.

#include "EditModel/MediaTrackRole.h"
#include "Project/PackageMedia.h"

#include <filesystem>
#include <optional>

namespace brivel {

struct MediaDurationProbe {
    static std::optional<double> duration(const std::filesystem::path& file);

    // The duration of a file that holds the stream a track of `role` records: a
    // picture with a size for the screen and the camera, sound with a rate and
    // channels for the microphone and system audio. A file without that stream (an
    // audio file under a screen chunk's name, a track header with no picture
    // size) gives no value, as an unreadable one does.
    static std::optional<double> duration(const std::filesystem::path& file, MediaTrackRole role);

    // What one file holds: a picture with a size, sound with a rate and channels, and its
    // duration (none when unknown). From the container's header where that says it all (MP4,
    // M4A: nothing is decoded), else from its streams probed. A file that cannot be read
    // holds nothing.
    struct Contents {
        bool picture = false;
        bool sound = false;
        std::optional<double> duration;
    };
    static Contents contents(const std::filesystem::path& file, PackageMedia::Containers containers);
};

}  // namespace brivel
