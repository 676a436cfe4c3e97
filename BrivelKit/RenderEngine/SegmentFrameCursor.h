#pragma once
// Reads the pictures of one video track for an export's frames, one edit
// segment after another.
//
// Each frame names its segment and a file time; segments come in play order,
// whatever their order in the file (a later segment may lie earlier in the
// recording, or show the same span again). Within a segment the times rise and
// the segment's file span is read forward only; at a cut what is left of the
// previous span is dropped and reading starts at the next span. For a target
// time the cursor gives the latest picture of the segment at or before it; a
// target before the segment's next picture leaves the current one. Pictures that
// cannot be read (a missing or broken file, a span without media) are skipped,
// so the last picture holds; every such failure is logged once.
//
// One thread at a time. While a file is read, the next file to read is opened
// (and its first picture decoded) on a thread of the cursor's own, so reading
// goes on across a change of file without waiting for it: at most two files
// are open at a time.

#include "RenderEngine/MediaComposition.h"
#include "RenderEngine/RenderPlan.h"
#include "RenderEngine/VideoFileDecoder.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

class SegmentFrameCursor {
public:
    // Target times within this much after a picture's time count as reaching it.
    static constexpr double timeTolerance = 1e-4;

    // One reader per range, in order (an empty range reads nothing); nothing is opened yet.
    // `label` names the track in log lines ("screen", "camera"); `decoderThreads` as for
    // VideoFileDecoder::open.
    SegmentFrameCursor(CompositionTrack track, const std::vector<SegmentReadRange>& ranges, std::string label = {},
                       int decoderThreads = 0);
    ~SegmentFrameCursor();
    SegmentFrameCursor(SegmentFrameCursor&&) noexcept;
    SegmentFrameCursor& operator=(SegmentFrameCursor&&) noexcept;

    // The current picture after advancing to file time `target` in the range at index
    // `segment`, which is never below the one asked before; none before the first picture.
    PicturePtr advance(std::size_t segment, double target);

    // Whether any range has media of the track to read at all.
    bool hasMedia() const { return mediaPresent; }
    // Every reader from the current one on is used up: later targets only repeat the last picture.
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

    // The next picture of the current segment; none once its reader is used up.
    std::optional<Sample> nextSample();
    static bool isUsedUp(const Reader& reader) { return reader.piece >= reader.pieces.size(); }
    std::optional<Sample> nextFromReader(Reader& reader);
    bool openPiece(Reader& reader);
    std::optional<DecodedPicture> decode();

    // A file opened ahead, at the seek for its piece, with its first picture.
    struct Prepared {
        std::unique_ptr<VideoFileDecoder> decoder;  // none: the file cannot be read
        bool seeked = false;
        std::optional<DecodedPicture> first;
    };
    // Starts opening the first piece after the current one that lies in another file.
    void prepareNextFile();
    // The prepared file when it is `file` at `fileFrom`; none otherwise (dropped then).
    std::optional<Prepared> takePrepared(const std::filesystem::path& file, double fileFrom);

    std::vector<Reader> readers;
    std::size_t readerIndex = 0;     // the segment being read
    std::size_t lastWithMedia = 0;   // the last reader with media to read (when mediaPresent)
    std::string label;
    int decoderThreads = 0;
    PicturePtr current;
    std::optional<Sample> pending;
    bool mediaPresent = false;
    bool delivered = false;
    int failures = 0;

    // The open file: its decoder, a picture decoded but not yet used, and the last picture used.
    std::unique_ptr<VideoFileDecoder> decoder;
    std::optional<DecodedPicture> lookahead;
    std::optional<DecodedPicture> lastDecoded;

    // The next file being opened: its thread is the cursor's, waited for by takePrepared()
    // and by the future's destructor when the cursor goes.
    std::future<Prepared> preparing;
    std::filesystem::path preparingFile;
    double preparingFrom = 0;
};

}  // namespace brivel
