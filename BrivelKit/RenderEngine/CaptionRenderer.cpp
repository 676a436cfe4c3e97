/*
 * Draws one caption cue as a bottom-centred subtitle box. image joins the cue's words with spaces
 * and notes where the active word sits. layOut wraps the text into lines that fit the width and
 * drops lines past the height limit. Then image fills a translucent rounded box sized to the kept
 * lines, draws the text in white with the active word coloured, and returns the box with its
 * top-left position in the frame.
 */
#include "RenderEngine/CaptionRenderer.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Lays the text out centred in lines no wider than `maxWidth`, keeping only the lines
// that fit `maxHeight`; returns the size the kept lines take.
QSizeF layOut(QTextLayout& layout, double maxWidth, double maxHeight) {
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0, width = 0;
    std::vector<QTextLine> kept;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(maxWidth);
        // A line that would pass the height limit is moved off and not counted. The loop goes on
        // because QTextLayout needs every line it creates to be placed before endLayout.
        if (y + line.height() > maxHeight + 1e-6) {
            line.setPosition(QPointF(0, 1e9));  // past the box: never drawn
            continue;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        width = std::max(width, line.naturalTextWidth());
        kept.push_back(line);
    }
    layout.endLayout();
    // Width is the widest kept line's natural width; height is the sum of the kept line heights.
    return {width, y};
}

}  // namespace

double CaptionRenderer::fontSize(int width, int height) {
    // 5.2% of the shorter side, at least 32 px: 1920x1080 gives 56.16.
    return std::max(std::min(width, height) * 0.052, 32.0);
}

CaptionImage CaptionRenderer::image(const CaptionCue& cue, int width, int height) {
    const double f = fontSize(width, height);
    // Padding grows with the font but has floors; at 56.16 px it is about 23.6 wide and 13.5 high.
    const double px = std::max(f * 0.42, 18.0);
    const double py = std::max(f * 0.24, 10.0);

    QString text;
    int spokenStart = -1, spokenLength = 0;
    for (std::size_t i = 0; i < cue.words.size(); ++i) {
        if (i > 0) text += QLatin1Char(' ');
        const QString word = QString::fromStdString(cue.words[i]);
        if (cue.activeWordIndex && *cue.activeWordIndex == static_cast<int>(i)) {
            // The offset counts UTF-16 units, the units QTextLayout's format ranges use.
            spokenStart = static_cast<int>(text.size());  // UTF-16 code units
            spokenLength = static_cast<int>(word.size());
        }
        text += word;
    }

    QFont font(QString::fromLatin1(fontFamily));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f))));
    QTextLayout layout(text, font);
    const double textWidth = width * 0.82;
    // Room for about four lines at this font size.
    const QSizeF measured = text.isEmpty() ? QSizeF(0, 0) : layOut(layout, textWidth, f * 4.2);

    // The box is capped at 90% of the frame's width and at a height of 4.7 font sizes.
    const double bw = std::min(2 * px + std::ceil(measured.width()), width * 0.9);
    const double bh = std::min(2 * py + std::ceil(measured.height()), f * 4.7);
    CaptionImage result;
    QImage box(std::max(1, static_cast<int>(std::ceil(bw))), std::max(1, static_cast<int>(std::ceil(bh))),
               QImage::Format_ARGB32_Premultiplied);
    // If the image cannot be allocated, the result is an empty CaptionImage.
    if (box.isNull()) return result;
    box.fill(Qt::transparent);
    {
        QPainter painter(&box);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, bw, bh), f * 0.28, f * 0.28);
        painter.fillPath(path, QColor(0, 0, 0, static_cast<int>(std::lround(0.72 * 255))));

        QList<QTextLayout::FormatRange> formats;
        if (spokenStart >= 0) {
            QTextLayout::FormatRange spoken;
            spoken.start = spokenStart;
            spoken.length = spokenLength;
            spoken.format.setForeground(spokenWordColour());
            formats.append(spoken);
        }
        // Lines are centred within the text width; the box is centred on the same axis.
        const double innerWidth = bw - 2 * px;
        painter.setClipRect(QRectF(px, py, std::max(innerWidth, 0.0), std::max(bh - 2 * py, 0.0)));
        painter.setPen(Qt::white);
        // Lines are centred within textWidth, so the layout is shifted by (innerWidth - textWidth)
        // / 2. This puts the centre of the text on the centre of the box.
        if (!text.isEmpty()) layout.draw(&painter, QPointF(px + (innerWidth - textWidth) / 2, py), formats);
    }
    result.box = std::move(box);
    // Centred across the frame, with the box's bottom 10% of the height above the frame's bottom
    // edge.
    result.origin = QPoint(static_cast<int>(std::lround((width - bw) * 0.5)),
                           static_cast<int>(std::lround(height - height * 0.1 - bh)));
    return result;
}

}  // namespace brivel
