#include "RenderEngine/CaptionRenderer.h"
#include "RenderEngine/FrameCompositor.h"

#include "ExportTestMedia.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

class CaptionRendererTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureGuiApplication(); }

    // The pixels of the box close to the spoken-word colour: how many, and where they lie across.
    struct Spoken {
        int count = 0;
        double meanX = 0;
    };
    static Spoken spokenPixels(const QImage& box) {
        Spoken spoken;
        double sum = 0;
        const QColor target = CaptionRenderer::spokenWordColour();
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x) {
                const QColor c = QColor::fromRgba(box.pixel(x, y));
                if (c.alpha() > 250 && std::abs(c.red() - target.red()) < 40 && std::abs(c.green() - target.green()) < 40 &&
                    std::abs(c.blue() - target.blue()) < 40) {
                    sum += x;
                    ++spoken.count;
                }
            }
        if (spoken.count) spoken.meanX = sum / spoken.count;
        return spoken;
    }
};

TEST_F(CaptionRendererTest, FontSizeFollowsTheShorterSide) {
    EXPECT_DOUBLE_EQ(CaptionRenderer::fontSize(1920, 1080), 1080 * 0.052);
    EXPECT_DOUBLE_EQ(CaptionRenderer::fontSize(1280, 720), 720 * 0.052);
    EXPECT_DOUBLE_EQ(CaptionRenderer::fontSize(480, 270), 32);
}

TEST_F(CaptionRendererTest, BoxSitsCentredAboveTheBottomAndGrowsUpward) {
    const CaptionImage one = CaptionRenderer::image(CaptionCue{{"so", "we", "start", "here"}, 2}, 1920, 1080);
    ASSERT_FALSE(one.isNull());
    EXPECT_NEAR(one.origin.y() + one.box.height(), 1080 - 108, 1);
    EXPECT_NEAR(one.origin.x() + one.box.width() / 2.0, 960, 1);
    EXPECT_LE(one.box.width(), 1728);

    std::vector<std::string> many(40, "caption");
    const CaptionImage tall = CaptionRenderer::image(CaptionCue{many, 0}, 1920, 1080);
    EXPECT_NEAR(tall.origin.y() + tall.box.height(), 1080 - 108, 1);
    EXPECT_GT(tall.box.height(), one.box.height());
    EXPECT_LE(tall.box.height(), std::ceil(56.16 * 4.7));

    // A cue without words is the bare padding: 2 px by 2 py.
    const CaptionImage bare = CaptionRenderer::image(CaptionCue{}, 1920, 1080);
    EXPECT_EQ(bare.box.size(), QSize(static_cast<int>(std::ceil(2 * 23.5872)), static_cast<int>(std::ceil(2 * 13.4784))));
    // Box pixels are black at 72 %; the corner is transparent.
    EXPECT_NEAR(qAlpha(one.box.pixel(one.box.width() / 2, 2)), 184, 2);
    EXPECT_EQ(qAlpha(one.box.pixel(0, 0)), 0);
}

TEST_F(CaptionRendererTest, OnlyTheSpokenWordIsColoured) {
    const std::vector<std::string> words = {"alpha", "beta", "gamma", "delta"};
    EXPECT_EQ(spokenPixels(CaptionRenderer::image(CaptionCue{words, std::nullopt}, 1280, 720).box).count, 0);
    EXPECT_EQ(spokenPixels(CaptionRenderer::image(CaptionCue{words, 4}, 1280, 720).box).count, 0);

    // The coloured pixels move right with the spoken word.
    const auto centre = [&](int index) {
        const Spoken spoken = spokenPixels(CaptionRenderer::image(CaptionCue{words, index}, 1280, 720).box);
        EXPECT_GT(spoken.count, 50) << "word " << index;
        return spoken.meanX;
    };
    const double first = centre(0), third = centre(2), fourth = centre(3);
    EXPECT_LT(first + 100, third);
    EXPECT_LT(third + 60, fourth);

    // An emoji before the spoken word shifts the range by its UTF-16 length: the word
    // after it is still coloured whole, and the emoji word is not.
    const CaptionImage emoji = CaptionRenderer::image(CaptionCue{{"\xF0\x9F\x98\x80", "beta"}, 1}, 1280, 720);
    EXPECT_GT(spokenPixels(emoji.box).count, 50);
}

// The box lands at its origin over a BGRA frame (the editor's preview) and over a frame in
// the encoder's format (the export), darkening what lies under it.
TEST_F(CaptionRendererTest, DrawsOverTheFrameInEitherFormat) {
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::white);
    const VideoFramePtr picture = EncoderPicture::fromImage(frame);
    ASSERT_TRUE(picture);
    const CaptionImage caption = CaptionRenderer::image(CaptionCue{{"hello"}, 0}, 1280, 720);
    const FrameLayer layer{caption.box, caption.origin};
    FrameCompositor::drawLayer(frame, layer);
    FrameCompositor::drawLayer(*picture, layer);
    const QPoint inside = caption.origin + QPoint(caption.box.width() / 2, 3);
    EXPECT_LT(qRed(frame.pixel(inside)), 80);  // white under black at 72 %
    EXPECT_EQ(frame.pixel(10, 10), QColor(Qt::white).rgba());
    const auto luma = [&](QPoint at) { return int(picture->data[0][at.y() * picture->linesize[0] + at.x()]); };
    EXPECT_LT(luma(inside), 90);  // 235 under black at 72 %
    EXPECT_GT(luma(QPoint(10, 10)), 230);
}

}  // namespace
}  // namespace brivel
