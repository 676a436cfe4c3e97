#include "RecordingThumbnailProvider.h"

#include "RecordingThumbnails.h"

#include <QUrl>

namespace brivel {

RecordingThumbnailProvider::RecordingThumbnailProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

QImage RecordingThumbnailProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    // The package path, percent-encoded; "?unfinished" after it marks a take that never finished,
    // whose address changes once it is recovered, so that the card asks again.
    const QString package = QUrl::fromPercentEncoding(id.section(u'?', 0, 0).toUtf8());
    QImage image = RecordingThumbnails::generate(package);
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
