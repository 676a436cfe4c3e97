/*
 * Resolves a stored background into a BackgroundSpec and paints it at frame size. parse turns
 * colour text into RGBA and resolves the image reference. A bad colour, an image that does not
 * resolve or an unknown type becomes the dark default. makeImage draws solid, gradient or image
 * backgrounds into memory from PictureMemory when it can get some. makeCanvas adds the blur amount
 * the compositor uses.
 */
#include "RenderEngine/BackgroundSpec.h"

#include "EditModel/BackgroundImageReference.h"
#include "Foundation/PictureMemory.h"

#include <QColor>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sys/stat.h>

namespace brivel {

namespace {

// Returns -1 for anything that is not a hexadecimal digit, so callers can reject the whole string.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QColor qColor(const RGBA& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }

// A frame-size image in the process's picture memory (fast to fault in on a busy machine).
QImage pictureImage(int width, int height) {
    // Four bytes per pixel, rows packed with no padding.
    const qsizetype line = qsizetype(width) * 4;
    void* memory = PictureMemory::allocate(std::size_t(line) * std::size_t(height));
    // Without picture memory, an ordinary QImage of the same format is used.
    if (!memory) return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    return QImage(static_cast<uchar*>(memory), width, height, line, QImage::Format_ARGB32_Premultiplied,
                  [](void* picture) { PictureMemory::release(picture); }, memory);
}

QImage solidImage(const RGBA& color, int width, int height) {
    QImage image = pictureImage(width, height);
    image.fill(qColor(color));
    return image;
}

}  // namespace

RGBA RGBA::parseHex(const std::optional<std::string>& text) {
    if (!text) return darkDefault();
    std::string_view digits = *text;
    if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    int values[6] = {};
    // Only the first six characters are checked. Longer strings still fall to the default below
    // because their length is neither 3 nor 6.
    for (std::size_t i = 0; i < digits.size() && i < 6; ++i) {
        values[i] = hexDigit(digits[i]);
        if (values[i] < 0) return darkDefault();
    }
    // Each short digit is doubled by x17: "f" gives 255, "8" gives 136.
    if (digits.size() == 3)
        return {values[0] * 17 / 255.0, values[1] * 17 / 255.0, values[2] * 17 / 255.0, 1};
    // Pairs form bytes, e.g. "#1e90ff" gives 30/255, 144/255, 255/255.
    if (digits.size() == 6)
        return {(values[0] * 16 + values[1]) / 255.0, (values[2] * 16 + values[3]) / 255.0,
                (values[4] * 16 + values[5]) / 255.0, 1};
    return darkDefault();
}

BackgroundSpec BackgroundSpec::parse(const BackgroundState& state, const std::filesystem::path& projectDirectory) {
    switch (state.type) {
    case BackgroundType::solid:
        return solid(RGBA::parseHex(state.color));
    case BackgroundType::gradient: {
        BackgroundSpec spec;
        spec.kind = Kind::gradient;
        spec.from = RGBA::parseHex(state.gradientFrom);
        spec.to = RGBA::parseHex(state.gradientTo);
        spec.angleDegrees = state.gradientAngle.value_or(0);
        return spec;
    }
    case BackgroundType::blur: {
        BackgroundSpec spec;
        spec.kind = Kind::blur;
        const double amount = state.blurAmount.value_or(defaultBlurAmount);
        // NaN or infinite amounts take the default; finite ones are held in range, so 150 becomes
        // 100 and -5 becomes 0.
        spec.blurAmount = std::isfinite(amount) ? std::clamp(amount, 0.0, maximumBlurAmount) : defaultBlurAmount;
        return spec;
    }
    case BackgroundType::image:
        if (std::optional<std::filesystem::path> file = BackgroundImageReference::resolve(state.imageUrl, projectDirectory)) {
            BackgroundSpec spec;
            spec.kind = Kind::image;
            spec.imageFile = *file;
            return spec;
        }
        return solid(RGBA::darkDefault());
    }
    // Reached only for a type value outside the switch's cases.
    return solid(RGBA::darkDefault());
}

std::pair<Point, Point> BackgroundSpec::gradientEndpoints(double angleDegrees, double width, double height) {
    const double theta = angleDegrees * std::numbers::pi / 180;
    const double c = std::cos(theta), s = std::sin(theta);
    // Projects the half-extents onto the gradient's direction, so the endpoints lie on lines
    // through the farthest corners. At 0 degrees on 1920x1080, half is 960, giving (0, 540) to
    // (1920, 540). At 90 degrees half is 540, giving (960, 0) to (960, 1080).
    const double half = width / 2 * std::abs(c) + height / 2 * std::abs(s);
    return {{width / 2 - c * half, height / 2 - s * half}, {width / 2 + c * half, height / 2 + s * half}};
}

QImage BackgroundImageLive::makeImage(const BackgroundSpec& spec, int width, int height) {
    // Sizes below 1 become 1, so the picture always has at least one pixel.
    width = std::max(width, 1);
    height = std::max(height, 1);
    switch (spec.kind) {
    case BackgroundSpec::Kind::solid:
        return solidImage(spec.color, width, height);
    case BackgroundSpec::Kind::blur:
        return solidImage(RGBA::darkDefault(), width, height);
    case BackgroundSpec::Kind::gradient: {
        const auto [start, end] = BackgroundSpec::gradientEndpoints(spec.angleDegrees, width, height);
        // A non-finite angle makes the endpoints NaN; the whole picture then takes the start
        // colour.
        if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) || !std::isfinite(end.y))
            return solidImage(spec.from, width, height);
        // The points are bottom-up; the image is top-down.
        QLinearGradient gradient(QPointF(start.x, height - start.y), QPointF(end.x, height - end.y));
        gradient.setColorAt(0, qColor(spec.from));
        gradient.setColorAt(1, qColor(spec.to));
        gradient.setSpread(QGradient::PadSpread);
        QImage image = pictureImage(width, height);
        QPainter painter(&image);
        // Source mode writes the gradient's colours as they are rather than blending them over the
        // picture buffer's unset contents.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(image.rect(), gradient);
        return image;
    }
    case BackgroundSpec::Kind::image: {
        // Only a regular file is read: a FIFO or a device in its place would block or never end.
        struct stat info {};
        if (::stat(spec.imageFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return solidImage(RGBA::darkDefault(), width, height);
        QImageReader reader(QString::fromStdString(spec.imageFile.string()));
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        if (picture.isNull() || picture.width() == 0 || picture.height() == 0)
            return solidImage(RGBA::darkDefault(), width, height);
        // Cover scaling: the larger ratio fills both sides and crops the other, centred. A
        // 1000x1000 picture on 1920x1080 scales by 1.92 to 1920x1920 and is drawn at y = -420.
        const double scale = std::max(double(width) / picture.width(), double(height) / picture.height());
        const double w = picture.width() * scale, h = picture.height() * scale;
        // The dark base shows through any transparent parts of the picture.
        QImage image = solidImage(RGBA::darkDefault(), width, height);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF((width - w) / 2, (height - h) / 2, w, h), picture);
        return image;
    }
    }
    return solidImage(RGBA::darkDefault(), width, height);
}

CanvasBackground BackgroundImageLive::makeCanvas(const BackgroundSpec& spec, int width, int height) {
    // The blur amount goes along only for a blurred background; every other kind has none.
    return {makeImage(spec, width, height),
            spec.kind == BackgroundSpec::Kind::blur ? std::optional<double>(spec.blurAmount) : std::nullopt};
}

}  // namespace brivel
