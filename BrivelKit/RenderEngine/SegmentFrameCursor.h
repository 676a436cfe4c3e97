#pragma once
// Reads the pictures of one video track for a rising sequence of file times,
// one edit segment after another.
//
// Each segment's file span is read forward only; at a cut the rest of the
// previous span is read through and reading goes on at the next span. For a
// target time the cursor gives the latest picture at or before it; a target
// before the next picture leaves the current one. Pictures that cannot be read
// (a missing or broken file, a span without media) are skipped, so the last
// picture holds; every such failure is logged once.
//
// One thread at a time. At most one file is open at a time.

#include "RenderEngine/MediaComposition.h"
#include "RenderEngine/RenderPlan.h"
#include "RenderEngine/VideoFileDecoder.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

class SegmentFrameCursor {
public:
    // Target times within this much after a picture's time count as reaching it.
    static constexpr double timeTolerance = 1e-4;

    // One reader per non-empty range, in order; nothing is opened yet.
    // `label` names the track in log lines ("screen", "camera").
    SegmentFrameCursor(CompositionTrack track, const std::vector<SegmentReadRange>& ranges, std::string label = {});
    ~SegmentFrameCursor();
    SegmentFrameCursor(SegmentFrameCursor&&) noexcept;
    SegmentFrameCursor& operator=(SegmentFrameCursor&&) noexcept;

    // The current picture after advancing to file time `target`; none before the first picture.
    PicturePtr advance(double target);

    // Whether any range has media of the track to read at all.
    bool hasMedia() const { return mediaPresent; }
    // Every reader is used up: later targets only repeat the last picture.
    bool isExhausted() const;
    // Whether any picture has become current so far.
    bool hasDeliveredPicture() const { return delivered; }
    // Pieces of media that could not be opened or decoded.
    int failedReads() const { return failures; }

private:
    struct Sample {
        PicturePtr frame;
        double time = 0;
    };
    struct Piece {
        CompositionSpan span;
        double from = 0;  // composition time span
        double to = 0;
    };
    struct Reader {
        std::vector<Piece> pieces;
        std::size_t piece = 0;
        bool pieceOpen = false;
        std::optional<Sample> candidate;  // the latest picture at or before the piece's start
    };

    std::optional<Sample> nextSample();
    std::optional<Sample> nextFromReader(Reader& reader);
    bool openPiece(Reader& reader);
    std::optional<DecodedPicture> decode();

    std::vector<Reader> readers;
    std::size_t readerIndex = 0;
    std::string label;
    PicturePtr current;
    std::optional<Sample> pending;
    bool mediaPresent = false;
    bool delivered = false;
    int failures = 0;

    // The open file: its decoder, a picture decoded but not yet used, and the last picture used.
    std::unique_ptr<VideoFileDecoder> decoder;
    std::optional<DecodedPicture> lookahead;
    std::optional<DecodedPicture> lastDecoded;
};

}  // namespace brivel
