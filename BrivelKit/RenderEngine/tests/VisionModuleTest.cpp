// The picture module: opened at the first use of the camera picture's clean-up or of the person
// segmenter, not before; where it cannot be opened the picture is left as the camera gave it, no
// segmenter is made and the failure says why. Each case runs in a process of its own (the module
// is opened once per process).
#include "RenderEngine/CameraPictureFilter.h"
#include "RenderEngine/PersonSegmentationLive.h"
#include "RenderEngine/ModuleLoader.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace brivel {
namespace {

const std::filesystem::path modelPath =
    std::filesystem::path(BRIVEL_THIRD_PARTY_CACHE_DIR) / "selfie_segmentation" / "selfie_segmentation.tflite";

bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    return text.find(library) != std::string::npos;
}

// A grey camera picture with grain, which the clean-up smooths.
QImage grainyPicture() {
    QImage picture(64, 48, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-2, 2);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int level = 128 + grain(random);
            picture.setPixel(x, y, qRgb(level, level, level));
        }
    return picture;
}

class VisionModuleTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(VisionModuleTest, OpensAtTheFirstUseAndDoesTheWork) {
    if (!std::filesystem::exists(modelPath)) GTEST_SKIP() << modelPath << " is missing: run scripts/setup to fetch it";
    EXPECT_EXIT(
        {
            if (mapped("libopencv") || mapped("libbrivel-vision")) std::_Exit(2);
            QImage picture = grainyPicture();
            const QImage before = picture;
            CameraPictureFilter::apply(picture, picture.rect());
            if (picture == before || !mapped("libopencv_core") || ModuleLoader<VisionModule>::failure()) std::_Exit(3);
            auto segmenter = PersonSegmentationLive::load(PersonSegmentationLive::Quality::fast, 256, modelPath);
            std::_Exit(segmenter && segmenter->mask(before) ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(VisionModuleTest, WithoutTheModuleThePictureStaysAndNoSegmenterIsMade) {
    test::TemporaryFolder folder;
    const std::filesystem::path text = folder.path() / "libbrivel-vision.so";
    std::ofstream(text) << "not a library";
    struct Case {
        const char* name;
        std::string module;
        std::string said;  // in the failure
    };
    const Case cases[] = {
        {"missing", (folder.path() / "missing.so").string(), "missing.so: no such file"},
        {"not a library", text.string(), text.string()},
        {"another library", "/lib/x86_64-linux-gnu/libz.so.1", "not Brivel's picture module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!std::filesystem::exists(c.module) && c.module.starts_with("/lib")) continue;
        EXPECT_EXIT(
            {
                setenv("BRIVEL_VISION_MODULE", c.module.c_str(), 1);
                bool told = false;
                ModuleLoader<VisionModule>::whenTried([&told] { told = true; });
                QImage picture = grainyPicture();
                const QImage before = picture;
                CameraPictureFilter::apply(picture, picture.rect());
                const auto segmenter = PersonSegmentationLive::load(PersonSegmentationLive::Quality::fast, 256, modelPath);
                const auto failure = ModuleLoader<VisionModule>::failure();
                std::_Exit(told && picture == before && !segmenter && failure &&
                                   failure->find(c.said) != std::string::npos && !mapped("libopencv")
                               ? 0
                               : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace brivel
