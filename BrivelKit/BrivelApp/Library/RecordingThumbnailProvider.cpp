#include "RecordingThumbnailProvider.h"

#include "RecordingThumbnails.h"

#include <QUrl>

namespace brivel {

RecordingThumbnailProvider::RecordingThumbnailProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

QImage RecordingThumbnailProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage image = RecordingThumbnails::generate(QUrl::fromPercentEncoding(id.toUtf8()));
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty()) {
        image = image.scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    if (size) *size = image.size();
    return image;
}

}  // namespace brivel
