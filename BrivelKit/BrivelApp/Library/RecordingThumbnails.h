#pragma once
// The still picture of a recording: a frame from the start of its screen video, stored once as
// "thumbnail.jpg" (at most 640 by 640, JPEG quality 80) in the package and read from there later.
// The stored file is never invalidated; deleting it makes the next request build it again.
//
// Blocking calls: run them on a worker, never on the GUI thread. Any number of threads may ask
// for the same package at once: each writes its picture under a temporary name and renames it
// over "thumbnail.jpg", so a reader sees a whole file or none.

#include <QImage>
#include <QString>

#include "Foundation/Result.h"
#include "LibraryFileError.h"

namespace brivel {

struct RecordingThumbnails {
    static constexpr int maximumSide = 640;

    static QString cacheURL(const QString& package);  // <package>/thumbnail.jpg
    // The stored picture; null when there is none or it does not decode.
    static QImage cachedImage(const QString& package);
    // The stored picture, else a new one made from "screen.mp4" and stored (a failure to store
    // is ignored); null when the package has no readable screen video.
    static QImage generate(const QString& package);
    static Result<void, LibraryFileError> writeCache(const QImage& image, const QString& package);

    // The first picture of a video file, scaled down to fit maximumSide; null when unreadable.
    static QImage firstFrame(const QString& videoFile);
};

}  // namespace brivel
