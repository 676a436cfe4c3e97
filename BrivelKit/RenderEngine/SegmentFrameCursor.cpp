/*
 * Serves one video track's pictures per output frame. The constructor cuts each segment's range
 * into pieces of composition spans. advance moves to the asked segment, then pulls samples through
 * nextSample, nextFromReader, openPiece and decode until one lies past the target, keeping that
 * one as pending. One decoder is open at a time, plus one that prepareNextFile may be opening on
 * an async task; takePrepared hands it over when the next piece starts in that file at that time.
 * lookahead and lastDecoded let a piece go on in the open file without seeking.
 */
#include "RenderEngine/SegmentFrameCursor.h"

#include "Foundation/FileLog.h"

#include <algorithm>

namespace brivel {

namespace {

// Reading on in the open file is cheaper than seeking up to this far ahead.
constexpr double readOnLimit = 1.0;

}  // namespace

SegmentFrameCursor::SegmentFrameCursor(CompositionTrack track, const std::vector<SegmentReadRange>& ranges,
                                       std::string trackLabel, int threads)
    : label(std::move(trackLabel)), decoderThreads(threads) {
    readers.reserve(ranges.size());
    for (const SegmentReadRange& range : ranges) {
        Reader reader;
        if (!range.isEmpty()) {
            // Each overlapping span is clipped to the range, so a span straddling its edge gives
            // only its inside part; zero-length overlaps are skipped.
            for (const CompositionSpan& span : track.spans(range.fileStart, range.fileEnd)) {
                const double from = std::max(span.at, range.fileStart);
                const double to = std::min(span.end(), range.fileEnd);
                if (from < to) reader.pieces.push_back({span, from, to});
            }
        }
        if (!reader.pieces.empty()) {
            mediaPresent = true;
            lastWithMedia = readers.size();
        }
        readers.push_back(std::move(reader));
    }
}

SegmentFrameCursor::~SegmentFrameCursor() = default;  // waits for a file being opened ahead
SegmentFrameCursor::SegmentFrameCursor(SegmentFrameCursor&&) noexcept = default;
SegmentFrameCursor& SegmentFrameCursor::operator=(SegmentFrameCursor&&) noexcept = default;

bool SegmentFrameCursor::isExhausted() const {
    // A parked pending picture is still to be shown, so the cursor is not exhausted while one
    // exists.
    if (pending) return false;
    if (!mediaPresent || readerIndex > lastWithMedia) return true;
    return readerIndex == lastWithMedia && isUsedUp(readers[readerIndex]);
}

PicturePtr SegmentFrameCursor::advance(std::size_t segment, double target) {
    // A segment index past the readers is clamped to their end, leaving nothing to read, so the
    // current picture keeps holding.
    if (segment > readerIndex) {
        // A cut: what is left of the segments before is never shown. The next segment may
        // lie anywhere in the file, before the pictures read so far too.
        pending.reset();
        for (std::size_t i = readerIndex; i < std::min(segment, readers.size()); ++i) readers[i] = Reader{};
        readerIndex = std::min(segment, readers.size());
    }
    if (pending) {
        // Example: pending at 2.04 and target 2.0333 repeat the current picture without decoding;
        // target 2.0667 shows the pending one and reading continues.
        if (!(pending->time <= target + timeTolerance)) return current;
        current = std::move(pending->frame);
        pending.reset();
        delivered = true;
    }
    // Every picture up to the target is taken and only the last kept, so a jump in target skips
    // pictures between; the first one past it is parked rather than lost.
    while (std::optional<Sample> sample = nextSample()) {
        if (sample->time <= target + timeTolerance) {
            current = std::move(sample->frame);
            delivered = true;
            continue;
        }
        pending = std::move(sample);
        break;
    }
    return current;
}

std::optional<SegmentFrameCursor::Sample> SegmentFrameCursor::nextSample() {
    if (readerIndex >= readers.size()) return std::nullopt;
    Reader& reader = readers[readerIndex];
    if (isUsedUp(reader)) return std::nullopt;
    if (std::optional<Sample> sample = nextFromReader(reader)) return sample;
    // With its pieces cleared the reader counts as used up, so later calls return none at once.
    reader = Reader{};  // used up: release what it held
    // The decoder stays open while a later segment has media, which may read on in the same file.
    if (isExhausted()) {
        // Nothing is left to read in any segment: close the file.
        decoder.reset();
        lookahead.reset();
        lastDecoded.reset();
    }
    return std::nullopt;
}

std::optional<DecodedPicture> SegmentFrameCursor::decode() {
    // A picture decoded but not consumed, either the one that ran past a piece or a prepared
    // file's first, is handed out before the decoder is asked again.
    if (lookahead) {
        std::optional<DecodedPicture> picture = std::move(lookahead);
        lookahead.reset();
        return picture;
    }
    return decoder->next();
}

bool SegmentFrameCursor::openPiece(Reader& reader) {
    const Piece& piece = reader.pieces[reader.piece];
    const double fileFrom = piece.span.fileTime(piece.from);
    reader.candidate.reset();
    const bool sameFile = decoder && decoder->file() == piece.span.file;
    // Reading on replaces a seek only when the piece is in the open file, pictures remain, and the
    // last used picture lies at or before the piece start and less than readOnLimit behind it:
    // last 5.2 and start 5.8 read on, while a step back or a gap of 1 s or more seeks.
    const bool readOn = sameFile && (lookahead || !decoder->atEnd()) && lastDecoded &&
                        lastDecoded->time <= fileFrom + timeTolerance && fileFrom - lastDecoded->time < readOnLimit;
    if (readOn) {
        // Until a later picture is decoded, the last one used is the latest at or before the new
        // piece's start.
        reader.candidate = Sample{lastDecoded->frame, lastDecoded->time};
        return true;
    }
    lookahead.reset();
    lastDecoded.reset();
    std::optional<Prepared> prepared;
    if (!sameFile) {
        // Every change of file goes through takePrepared, which also waits for and drops a
        // preparation of another file or time.
        prepared = takePrepared(piece.span.file, fileFrom);
        decoder = prepared ? std::move(prepared->decoder) : VideoFileDecoder::open(piece.span.file, decoderThreads);
        if (!decoder) {
            ++failures;
            FileLog::log("SegmentFrameCursor.advance: cannot read the " + label + " file " + piece.span.file.string());
            return false;
        }
    }
    // A prepared file was already sought on its task; a failed seek closes the decoder so the next
    // piece opens its file afresh.
    if (prepared ? !prepared->seeked : !decoder->seek(fileFrom)) {
        ++failures;
        FileLog::log("SegmentFrameCursor.advance: cannot seek in the " + label + " file " + piece.span.file.string());
        decoder.reset();
        return false;
    }
    if (prepared) lookahead = std::move(prepared->first);
    prepareNextFile();
    return true;
}

void SegmentFrameCursor::prepareNextFile() {
    // Only one preparation runs at a time, and none without an open decoder to compare files with.
    if (preparing.valid() || !decoder) return;
    const Piece* next = nullptr;
    // The search runs from the piece after the current one through later readers and takes the
    // first piece in a file other than the open one.
    for (std::size_t r = readerIndex; r < readers.size() && !next; ++r) {
        const Reader& reader = readers[r];
        for (std::size_t p = r == readerIndex ? reader.piece + 1 : 0; p < reader.pieces.size(); ++p) {
            if (reader.pieces[p].span.file == decoder->file()) continue;
            next = &reader.pieces[p];
            break;
        }
    }
    if (!next) return;
    preparingFile = next->span.file;
    preparingFrom = next->span.fileTime(next->from);
    // The task captures copies of the file, time and thread count and reads no member of the
    // cursor.
    preparing = std::async(std::launch::async, [file = preparingFile, from = preparingFrom, threads = decoderThreads] {
        Prepared prepared;
        prepared.decoder = VideoFileDecoder::open(file, threads);
        if (prepared.decoder && prepared.decoder->seek(from)) {
            prepared.seeked = true;
            prepared.first = prepared.decoder->next();
        }
        return prepared;
    });
}

std::optional<SegmentFrameCursor::Prepared> SegmentFrameCursor::takePrepared(const std::filesystem::path& file,
                                                                             double fileFrom) {
    if (!preparing.valid()) return std::nullopt;
    // get() is called even for an unwanted preparation, to wait for it and leave the future
    // invalid so a new one can start. Exact time equality holds because both times come from
    // fileTime of the same piece's start.
    const bool wanted = preparingFile == file && preparingFrom == fileFrom;
    Prepared prepared = preparing.get();
    if (!wanted) return std::nullopt;
    return prepared;
}

std::optional<SegmentFrameCursor::Sample> SegmentFrameCursor::nextFromReader(Reader& reader) {
    while (reader.piece < reader.pieces.size()) {
        if (!reader.pieceOpen) {
            if (!openPiece(reader)) {
                ++reader.piece;
                continue;
            }
            reader.pieceOpen = true;
        }
        const Piece& piece = reader.pieces[reader.piece];
        const double fileFrom = piece.span.fileTime(piece.from);
        const double fileTo = piece.span.fileTime(piece.to);
        while (true) {
            std::optional<DecodedPicture> picture = decode();
            // When the file ends before a picture passes the piece start, the candidate is still
            // shown, stamped at the piece's start.
            if (!picture) {
                // End of the file's media: what was found at the start still shows.
                std::optional<Sample> last = std::move(reader.candidate);
                reader.candidate.reset();
                reader.pieceOpen = false;
                ++reader.piece;
                if (last) return Sample{std::move(last->frame), piece.from};
                break;
            }
            // Pictures at or before the piece start only replace the candidate, so the latest of
            // them becomes the picture shown at the start.
            if (picture->time <= fileFrom + timeTolerance) {
                reader.candidate = Sample{picture->frame, picture->time};
                lastDecoded = std::move(picture);
                continue;
            }
            // The first picture past the start releases the candidate at the piece's start and
            // stays in lookahead for the next call.
            if (reader.candidate) {
                Sample first{std::move(reader.candidate->frame), piece.from};
                reader.candidate.reset();
                lookahead = std::move(picture);
                return first;
            }
            // A picture at or past the piece's end stays in lookahead, so a next piece in the same
            // file can read on from it.
            if (picture->time >= fileTo - timeTolerance) {
                lookahead = std::move(picture);
                reader.pieceOpen = false;
                ++reader.piece;
                break;
            }
            // lastDecoded takes a copy before the frame is moved out, keeping the picture for a
            // later read-on; the sample time is mapped to composition time and never placed before
            // the piece's start.
            lastDecoded = picture;
            return Sample{std::move(picture->frame), std::max(piece.span.compositionTime(picture->time), piece.from)};
        }
    }
    return std::nullopt;
}

}  // namespace brivel
