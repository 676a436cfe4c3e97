/*
 * pictureAt maps a composition time to a span and a file time and asks read(); when that yields
 * nothing, it falls back to the last picture of the span before. read() keeps the current file's
 * decoder together with its shown picture and one lookahead picture. From these it chooses between
 * returning the shown picture, reading on and seeking. switchTo() swaps in a kept decoder for the
 * span's file. Failed files are remembered by path, so each is tried and logged once.
 */
#include "RenderEngine/CompositionFrameReader.h"

#include "Foundation/FileLog.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Reading on in the open file is cheaper than seeking up to this far ahead.
constexpr double readOnLimit = 1.0;

}  // namespace

// Negative counts are clamped to 0.
CompositionFrameReader::CompositionFrameReader(CompositionTrack composition, std::string trackLabel, int filesKept,
                                               int threads)
    : track(std::move(composition)),
      label(std::move(trackLabel)),
      keptFiles(std::max(filesKept, 0)),
      decoderThreads(std::max(threads, 0)) {}

CompositionFrameReader::~CompositionFrameReader() = default;
CompositionFrameReader::CompositionFrameReader(CompositionFrameReader&&) noexcept = default;
CompositionFrameReader& CompositionFrameReader::operator=(CompositionFrameReader&&) noexcept = default;

PicturePtr CompositionFrameReader::pictureAt(double t) {
    if (!std::isfinite(t)) return nullptr;
    const CompositionSpan* span = track.spanAt(t);
    if (span) {
        if (PicturePtr picture = read(*span, span->fileTime(t))) return picture;
    }
    // A gap, or a span whose first picture comes later: the span before holds its last picture.
    const double before = span ? span->at : t;
    const CompositionSpan* previous = nullptr;
    for (const CompositionSpan& s : track.spans()) {
        // Keeps the last span that ends at or before `before` and is not the current span; the
        // loop stops at the first span that starts at or after `before`.
        if (s.end() <= before + timeTolerance && (!span || &s != span)) previous = &s;
        if (s.at >= before) break;
    }
    if (!previous || !std::isfinite(previous->fileDuration)) return nullptr;
    // Just short of the file's end, so the last picture lies before the target; for fileStart 10
    // and fileDuration 5 this reads at 14.9998.
    return read(*previous, previous->fileStart + previous->fileDuration - 2 * timeTolerance);
}

void CompositionFrameReader::fail(const CompositionSpan& span, const char* what) {
    ++failures;
    // insert() reports true only the first time a path is seen, so the log is written once per
    // file while `failures` counts every time.
    if (failedFiles.insert(span.file.string()).second)
        FileLog::log(std::string("CompositionFrameReader.pictureAt: cannot ") + what + " the " + label + " file " +
                     span.file.string());
}

bool CompositionFrameReader::switchTo(const std::filesystem::path& file) {
    OpenFile next;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->decoder->file() != file) continue;
        next = std::move(*it);
        kept.erase(it);
        break;
    }
    // With keptFiles 2 and kept [A, B], leaving C gives [C, A, B] and drops B. With keptFiles 0,
    // the old decoder is destroyed by the move below.
    if (current.decoder && keptFiles > 0) {
        kept.push_front(std::move(current));
        if (static_cast<int>(kept.size()) > keptFiles) kept.pop_back();
    }
    current = std::move(next);
    return current.decoder != nullptr;
}

PicturePtr CompositionFrameReader::read(const CompositionSpan& span, double fileTime) {
    std::unique_ptr<VideoFileDecoder>& decoder = current.decoder;
    std::optional<DecodedPicture>& shown = current.shown;
    std::optional<DecodedPicture>& lookahead = current.lookahead;
    // The references above bind to current's members; switchTo move-assigns into `current`, so
    // they then refer to the new file's state.
    if (decoder && decoder->file() != span.file && failedFiles.count(span.file.string()) == 0) switchTo(span.file);
    if (!decoder || decoder->file() != span.file) {
        if (failedFiles.count(span.file.string()) > 0) return nullptr;  // not tried again at every frame
        // The pictures belong to the file just left.
        shown.reset();
        lookahead.reset();
        decoder = VideoFileDecoder::open(span.file, decoderThreads);
        if (!decoder) {
            fail(span, "read");
            return nullptr;
        }
        if (!decoder->seek(fileTime)) {
            decoder.reset();
            fail(span, "seek in");
            return nullptr;
        }
        ++seekCount;
    } else {
        const bool fromShown = shown && shown->time <= fileTime + timeTolerance;
        if (fromShown) {
            // Still the same picture: the next one (or the end of the file) lies beyond the target.
            if (lookahead ? lookahead->time > fileTime + timeTolerance : decoder->atEnd()) return shown->frame;
        }
        // With the shown picture at 2.0, a target of 2.5 reads on and a target of 3.2 seeks, as
        // does any target before 2.0.
        if (!fromShown || fileTime - shown->time >= readOnLimit) {
            shown.reset();
            lookahead.reset();
            if (!decoder->seek(fileTime)) {
                decoder.reset();
                fail(span, "seek in");
                return nullptr;
            }
            ++seekCount;
        }
    }
    // Pictures at or before the target replace `shown`; the first one past it is kept as the
    // lookahead for the next call.
    while (true) {
        std::optional<DecodedPicture> picture;
        if (lookahead) {
            picture = std::move(lookahead);
            lookahead.reset();
        } else {
            picture = decoder->next();
        }
        if (!picture) return shown ? shown->frame : nullptr;  // the file ended: its last picture holds
        if (picture->time <= fileTime + timeTolerance) {
            shown = std::move(picture);
            continue;
        }
        lookahead = std::move(picture);
        return shown ? shown->frame : nullptr;
    }
}

}  // namespace brivel
