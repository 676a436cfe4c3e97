#pragma once
// Reads the sound of a track composition for playback as it is needed: each file is
// decoded on from where the last read ended, and sought only when a read jumps (a cut, a
// seek), so a one-hour microphone file costs what is played of it, not its whole length
// in memory before the first sound. Samples are interleaved stereo 48 kHz float, placed
// on the file's time as the export's reader places them.
//
// One thread at a time. A few files stay open for reads that go back and forth.

#include "RenderEngine/MediaComposition.h"

#include <filesystem>
#include <list>
#include <memory>
#include <vector>

namespace brivel {

class StreamingTrackReader {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    StreamingTrackReader();
    ~StreamingTrackReader();
    StreamingTrackReader(const StreamingTrackReader&) = delete;
    StreamingTrackReader& operator=(const StreamingTrackReader&) = delete;

    // `duration` seconds of the track from composition time `fileStart`; silence where it has none.
    std::vector<float> read(const CompositionTrack& track, double fileStart, double duration);
    // Seeks made in files so far (reading on is not a seek). For tests.
    int seeks() const { return seekCount; }

private:
    class File;
    File& fileFor(const std::filesystem::path& path);

    std::list<std::unique_ptr<File>> files;  // most recently read first
    int seekCount = 0;
};

}  // namespace brivel
