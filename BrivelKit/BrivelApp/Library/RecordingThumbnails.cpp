#include "RecordingThumbnails.h"

#include "RecordingsLibrary.h"

#include "RenderEngine/PictureScaler.h"
#include "RenderEngine/VideoFileDecoder.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>

#include <sys/stat.h>

namespace brivel {
namespace {

// Only a regular file inside the package is read: a link could lead anywhere.
bool isRegularFile(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

QString RecordingThumbnails::cacheURL(const QString& package) {
    return QDir(package).filePath(QStringLiteral("thumbnail.jpg"));
}

QImage RecordingThumbnails::cachedImage(const QString& package) {
    const QString file = cacheURL(package);
    if (!isRegularFile(file)) return {};
    QImageReader reader(file, "jpeg");
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    // A file that claims a picture larger than any thumbnail is not one of ours.
    if (!size.isValid() || size.width() > 4 * maximumSide || size.height() > 4 * maximumSide) return {};
    return reader.read();
}

QImage RecordingThumbnails::firstFrame(const QString& videoFile) {
    if (!isRegularFile(videoFile)) return {};
    // One picture is wanted: a single decoding thread gives it after one or two packets, where
    // frame threads would first decode a picture per thread, each card's worth of work several
    // times over, on cores the GUI thread needs meanwhile.
    const auto decoder = VideoFileDecoder::open(videoFile.toStdString(), 1);
    if (!decoder) return {};
    // Any picture near 0.1 s will do: the key frame at or before it, usually the first one.
    decoder->seek(0.1);
    std::optional<DecodedPicture> picture = decoder->next();
    if (!picture) {
        const auto again = VideoFileDecoder::open(videoFile.toStdString(), 1);
        if (again) picture = again->next();
    }
    if (!picture || !picture->frame) return {};
    const AVFrame& frame = *picture->frame;
    if (frame.width <= 0 || frame.height <= 0) return {};
    const double scale = std::min({1.0, double(maximumSide) / frame.width, double(maximumSide) / frame.height});
    const QSize size(std::max(1, int(std::lround(frame.width * scale))), std::max(1, int(std::lround(frame.height * scale))));
    QImage image(size, QImage::Format_RGB32);
    PictureScaler scaler;
    if (!scaler.draw(frame, Rect{0, 0, double(frame.width), double(frame.height)}, image, QRect(QPoint(0, 0), size))) {
        return {};
    }
    // Upright, as a player shows it.
    if (const int rotation = decoder->clockwiseRotation(); rotation != 0) {
        image = image.transformed(QTransform().rotate(rotation));
    }
    return image;
}

QImage RecordingThumbnails::generate(const QString& package) {
    if (QImage cached = cachedImage(package); !cached.isNull()) return cached;
    QImage image = firstFrame(QDir(package).filePath(QStringLiteral("screen.mp4")));
    if (image.isNull()) return {};
    // A take that never finished shows its first chunk once that chunk is readable (sealed),
    // but nothing is written into a package that the recorder or the recovery may still be
    // working on; the picture is made again until the take is finished or recovered.
    if (RecordingsLibrary::recoveryState(package) != RecordingRecoveryState::interrupted) (void)writeCache(image, package);
    return image;
}

Result<void, LibraryFileError> RecordingThumbnails::writeCache(const QImage& image, const QString& package) {
    // QSaveFile writes to a unique temporary file beside the target and renames it on commit.
    QSaveFile file(cacheURL(package));
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(LibraryFileError{LibraryFileError::Kind::writeUnknown, file.errorString()});
    }
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(80);
    if (!writer.write(image)) {
        file.cancelWriting();
        return fail(LibraryFileError{LibraryFileError::Kind::writeUnknown, writer.errorString()});
    }
    if (!file.commit()) return fail(LibraryFileError{LibraryFileError::Kind::writeUnknown, file.errorString()});
    return {};
}

}  // namespace brivel
