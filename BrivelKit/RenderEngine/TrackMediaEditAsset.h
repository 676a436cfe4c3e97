#pragma once
// Replacement media over ranges of one track: a voice-over over the microphone, a
// silenced microphone range, a range of the screen taken from elsewhere in the
// recording or from a file, or blanked. Each edited range plays its replacement
// (cut at the range's end; a shorter one leaves the rest empty), everything else
// keeps its time. Where edits overlap the later one in the list wins.
//
// A voice-over at edited speed silences its range here: it plays from the narration
// track, on edited time (AudioMixPlanner), and the one-file microphone lays it onto
// source time through the segments. Its file must still be there.
//
// Edits are in source seconds; composition time = source time + lead-in. Only the
// track of the edited kind changes: video for the screen role, audio otherwise.
// Replacement files are read only through the package containment rule.
//
// Silence is a file of its own in the package's "derived" folder,
// "silence-<frames>.caf" (48 kHz mono 16-bit PCM, zero samples), written once per
// length under a temporary name and renamed into place. No file is longer than a
// minute: longer silence repeats the minute's file, so a document that claims
// hours writes no more into the package than one that claims a minute.

#include "Foundation/IdGenerator.h"
#include "EditModel/MediaTrackRole.h"
#include "EditModel/TrackMediaEdit.h"
#include "RenderEngine/MediaComposition.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace brivel {

struct TrackMediaEditAsset {
    // The track with the edits of `role` laid in; the input unchanged when no edit has
    // the role. Without an input, audio gets a silent base of lead-in + duration.
    // Throws RenderError ("Replacement media is missing", "Replacement media is empty",
    // "could not write silence") and nothing else.
    static std::optional<MediaComposition> applying(const std::vector<TrackMediaEdit>& edits, MediaTrackRole role,
                                                    const std::optional<MediaComposition>& track,
                                                    const std::filesystem::path& projectDirectory, double duration,
                                                    double leadIn, IdGenerator& ids);

    // Silence from 0 to `seconds` (at most the longest take), laid from the package's silence files.
    static CompositionTrack silence(const std::filesystem::path& projectDirectory, double seconds, IdGenerator& ids);

    // The silence file of `seconds` (ceil(seconds x 48000) frames) in the package, written when missing.
    static std::filesystem::path silenceFile(const std::filesystem::path& projectDirectory, double seconds,
                                             IdGenerator& ids);
};

}  // namespace brivel
