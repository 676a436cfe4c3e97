#pragma once
// Reads the picture a video track shows at any composition time, in any order:
// forwards, backwards, or jumping across cuts. The editor's player asks it while
// scrubbing and playing; the export reads the same composition forwards with
// SegmentFrameCursor, and both show the same picture for a time.
//
// Inside a span the picture is the latest one at or before the span's file time
// for that composition time (possibly from before the span's own file start, as
// the export's reader shows it). In a gap, and before the first picture of a
// span whose file begins later, the last picture of the span before holds; before
// the first span there is none. A picture that cannot be read (a missing or broken
// file) gives none; each such failure is logged once per file.
//
// Reading on in the open file is preferred to seeking when the target lies less
// than a second ahead; a target at or behind the current picture's successor
// that still shows the current picture costs nothing.
//
// One thread at a time. At most one file is open at a time, unless the reader is
// asked to keep a few files it left open (a player jumping back and forth between
// the same few files then neither reopens nor seeks them again).

#include "RenderEngine/MediaComposition.h"
#include "RenderEngine/VideoFileDecoder.h"

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace brivel {

class CompositionFrameReader {
public:
    // Target times within this much after a picture's time count as reaching it.
    static constexpr double timeTolerance = 1e-4;

    // `keptFiles`: files left open besides the current one, the most recently read first.
    // `decoderThreads`: as for VideoFileDecoder::open (1 decodes one picture at a time, which
    // reaches a picture after a seek soonest and steadiest on a busy machine).
    explicit CompositionFrameReader(CompositionTrack track, std::string label = {}, int keptFiles = 0,
                                    int decoderThreads = 0);
    ~CompositionFrameReader();
    CompositionFrameReader(CompositionFrameReader&&) noexcept;
    CompositionFrameReader& operator=(CompositionFrameReader&&) noexcept;

    // The picture shown at composition time `t`; none before the first picture, for a
    // non-finite time, or when the media cannot be read.
    PicturePtr pictureAt(double t);

    const CompositionTrack& composition() const { return track; }
    // Seeks made in files so far (reading on is not a seek).
    int seeks() const { return seekCount; }
    // Pieces of media that could not be opened or sought.
    int failedReads() const { return failures; }

private:
    struct OpenFile {
        std::unique_ptr<VideoFileDecoder> decoder;
        std::optional<DecodedPicture> shown;      // the latest picture at or before the last target
        std::optional<DecodedPicture> lookahead;  // the picture decoded after it, not yet shown
    };
    // Makes `file` the current file: a kept one when there is one; false when it must be opened.
    bool switchTo(const std::filesystem::path& file);
    // The latest picture at or before file time `fileTime` of `span`'s file.
    PicturePtr read(const CompositionSpan& span, double fileTime);
    void fail(const CompositionSpan& span, const char* what);

    CompositionTrack track;
    std::string label;
    int keptFiles = 0;
    int decoderThreads = 0;
    OpenFile current;
    std::deque<OpenFile> kept;  // most recently left first
    std::set<std::string> failedFiles;        // logged once each
    int seekCount = 0;
    int failures = 0;
};

}  // namespace brivel
