// The camera background effect in a whole export: a 1920x1080 30 fps screen
// recording of a still screen (cheap to encode, as screens mostly are, so that the
// composition shows) with a 1280x720 camera of a person (scikit-image's astronaut photo
// fetched by scripts/setup, else ffmpeg's test pattern), shown as a circle bubble
// with a blurred background and then with a colour fill, through the selfie
// segmenter (a fixed oval mask when the model is missing, said so). The reference
// is the same export without the effect, run in the same process; the three
// exports run in turns, three rounds, and the fastest run of each counts. Every output must hold the same number of frames.
//
//   camera_effect_bench [work folder] [seconds]     (default /tmp/brivel-camera-effect-bench, 20)

#include "BenchCommands.h"
#include "Foundation/NumberFormat.h"
#include "Foundation/FileLog.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/PersonSegmentationLive.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace brivel;
using bench::frameCount;
using bench::output;
using bench::run;

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string number(double v) { return NumberFormat::fixed(v, 2); }

// A person in the middle of the picture, for runs without the model.
class OvalSegmentation : public PersonSegmentation {
public:
    std::optional<QImage> mask(const QImage& frame) override {
        QImage oval(frame.size(), QImage::Format_ARGB32_Premultiplied);
        oval.fill(Qt::black);
        QPainter painter(&oval);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(frame.width() * 0.3, frame.height() * 0.1, frame.width() * 0.4, frame.height()));
        painter.end();
        return oval.convertToFormat(QImage::Format_Grayscale8);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(qtArgc, argv);
    FileLog::setEnabled(false);
    const std::filesystem::path work = argc > 1 ? argv[1] : "/tmp/brivel-camera-effect-bench";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::filesystem::path package = work / "take.brivelproj";
    std::filesystem::create_directories(package);
    const std::string duration = std::to_string(seconds);

    std::printf("camera_effect_bench: %d s of 1920x1080 at 30 fps with a 1280x720 camera bubble\n", seconds);
    if (!run("camera_effect_bench", "ffmpeg -v error -y -f lavfi -i smptehdbars=size=1920x1080:rate=30 -t " + duration +
             " -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + (package / "screen.mp4").string() + "'"))
        return 1;
    const std::filesystem::path photo = std::filesystem::path(BRIVEL_THIRD_PARTY_CACHE_DIR) / "test-photos/astronaut.png";
    const bool person = std::filesystem::exists(photo);
    const std::string cameraInput = person ? "-loop 1 -framerate 30 -i '" + photo.string() +
                                                 "' -vf scale=1280:1280,crop=1280:720:0:60,format=yuv420p"
                                           : "-f lavfi -i testsrc2=size=1280x720:rate=30";
    if (!run("camera_effect_bench", "ffmpeg -v error -y " + cameraInput + " -t " + duration + " -r 30 -c:v libx264 -preset ultrafast '" +
             (package / "camera.mp4").string() + "'"))
        return 1;

    ProjectManifest manifest;
    manifest.screenFile = "screen.mp4";
    manifest.cameraFile = "camera.mp4";
    manifest.width = 1920;
    manifest.height = 1080;
    manifest.fps = 30;
    manifest.durationSeconds = seconds;
    CameraLayer bubble;
    bubble.shape = CameraShape::circle;
    bubble.x = 82;
    bubble.y = 75;
    bubble.size = 40;
    const EditState plain = EditState::initial(seconds, "2026-12-12T00:00:00Z", bubble, std::nullopt, std::nullopt);

    const std::filesystem::path model = PersonSegmentationLive::defaultModelPath();
    const bool haveModel = PersonSegmentationLive::load(PersonSegmentationLive::Quality::fast, 256, model) != nullptr;
    std::printf("camera: %s; segmenter: %s\n", person ? "astronaut photo" : "ffmpeg test pattern (no photo)",
                haveModel ? ("selfie model " + model.string()).c_str() : "fixed oval mask (no model)");
    Exporter::Options options;
    if (!haveModel) options.personSegmentation = [] { return std::make_unique<OvalSegmentation>(); };

    EditState blurred = plain;
    blurred.cameraLayer->background = CameraBackgroundEffect::blur(0.7);
    EditState filled = plain;
    filled.cameraLayer->background = CameraBackgroundEffect::color("#22c55e");
    const auto exportSeconds = [&](const EditState& state, const std::string& name) {
        const std::filesystem::path out = work / (name + ".mp4");
        const SteadyClock::time_point start = SteadyClock::now();
        Exporter(std::make_shared<IdGeneratorLive>(), options).exportVideo({package, state, manifest, out}, {}, {});
        const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
        if (frameCount(out) != seconds * 30) {
            std::fprintf(stderr, "camera_effect_bench: %s has %ld frames, not %d\n", name.c_str(), frameCount(out),
                         seconds * 30);
            std::exit(1);
        }
        return elapsed;
    };
    // Taken in turns, so that a change of the machine's load falls on all three alike.
    double reference = 1e9, blur = 1e9, fill = 1e9;
    for (int round = 0; round < 3; ++round) {
        reference = std::min(reference, exportSeconds(plain, "plain"));
        blur = std::min(blur, exportSeconds(blurred, "blur"));
        fill = std::min(fill, exportSeconds(filled, "fill"));
    }

    std::printf("export without the effect (reference): %s s (%s x real time)\n", number(reference).c_str(),
                number(reference / seconds).c_str());
    std::printf("export with a blurred background:      %s s, ratio %s\n", number(blur).c_str(),
                number(blur / reference).c_str());
    std::printf("export with a colour fill:             %s s, ratio %s\n", number(fill).c_str(),
                number(fill / reference).c_str());
    return 0;
}
