#include "RecordingThumbnailProvider.h"

#include "RecordingThumbnails.h"

#include <QUrl>

namespace brivel {

RecordingThumbnailProvider::RecordingThumbnailProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

QImage RecordingThumbnailProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // The package path, percent-encoded; "?unfinished" after it: a take that has no picture yet.
    const bool unfinished = id.contains(u'?');
    QImage image = unfinished ? QImage() : RecordingThumbnails::generate(QUrl::fromPercentEncoding(id.toUtf8()));
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty()) {
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    if (image.isNull()) {
        // No picture: one clear pixel, which the card shows as its placeholder. (A null answer
        // makes the image an error that the view reports as a failure.)
        image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (size) *size = image.size();
    return image;
}

}  // namespace brivel
