// A 60 s 1920x1080 30 fps screen recording in 5 s chunks with a 1280x720
// camera, system audio and microphone in 5 s AAC chunks, exported whole (render,
// audio mix, join) with padding 20, corner radius 24, a gradient background,
// one 2x zoom, a circle camera bubble, a blurred region, the cursor and burned-in
// captions. Two references run in the same process:
//  - one ffmpeg filter_complex command producing the same composition (the same
//    background, masks, arrow and caption box given to it as pictures, the region
//    blurred by boxblur, the two sound tracks mixed) with the same libx264 and AAC
//    settings; both outputs must have the same number of frames and duration;
//  - libx264 alone encoding our exported frames, decoded once beforehand into memory
//    (raw YUV on /dev/shm), with the encoder settings our export uses: the same preset,
//    profile, bit rate, key-frame interval and thread count, printed for both sides.
// The goals: at most half the ffmpeg command's time, and at most 1.15 times libx264's
// alone.
//
// The three take turns `rounds` times and each figure is the median of its rounds; our
// export's stages (pictures, sound, joining) are those of its median run. The load average
// is printed with every round. A goal is judged only on a quiet machine (a load average under
// a quarter of the processors before the first round; the rounds' own work raises it after):
// a loaded run prints its figures and judges nothing.
//
//   render_bench [work folder] [seconds] [rounds]   (default /tmp/brivel-render-bench, 60, 3)

#include "EditModel/CursorArrow.h"
#include "BenchCommands.h"
#include "Foundation/NumberFormat.h"
#include "Foundation/FileLog.h"
#include "Foundation/PictureMemory.h"
#include "Project/MediaDurationProbe.h"
#include "Foundation/Json.h"
#include "RenderEngine/AudioMixBuilderLive.h"
#include "RenderEngine/CaptionRenderer.h"
#include "RenderEngine/Exporter.h"
#include "RenderEngine/FrameCompositor.h"
#include "RenderEngine/MediaAssetBuilderLive.h"
#include "RenderEngine/RenderLoopLive.h"
#include "RenderEngine/VideoEncoder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

#include <QGuiApplication>

using namespace brivel;
using bench::duration;
using bench::frameCount;
using bench::output;
using bench::run;

namespace {

using SteadyClock = std::chrono::steady_clock;

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

std::string number(double v) { return NumberFormat::fixed(v, 2); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double loadNow() {
    double load = 0;
    getloadavg(&load, 1);
    return load;
}

// Our export against the references of the same run: at most this share of the one
// ffmpeg command's time, and of libx264 encoding the same frames alone.
constexpr double commandGoal = 0.5;
constexpr double encoderGoal = 1.15;

QImage grey(const MaskCache::Mask& mask, int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(0);
    for (int y = 0; y < mask.image.height(); ++y)
        for (int x = 0; x < mask.image.width(); ++x) {
            const int fx = x + mask.origin.x() , fy = y + mask.origin.y();
            if (fx >= 0 && fy >= 0 && fx < width && fy < height)
                image.scanLine(fy)[fx] = static_cast<uchar>(qAlpha(mask.image.pixel(x, y)));
        }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // The heap kept as the application keeps it, so our export's pictures cost what they cost there.
    if (!PictureMemory::keepForReuse()) std::fprintf(stderr, "render_bench: the heap keeps its default settings\n");
    const std::filesystem::path work = argc > 1 ? argv[1] : "/tmp/brivel-render-bench";
    qputenv("QT_QPA_PLATFORM", "offscreen");  // captions are laid out by Qt's text engine
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const int seconds = argc > 2 ? std::max(5, std::atoi(argv[2])) : 60;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    FileLog::setEnabled(false);
    av_log_set_level(AV_LOG_ERROR);
    const std::filesystem::path project = work / "bench.brivelproj";
    const std::string media = (project / "media").string();
    std::filesystem::create_directories(project / "media");

    // The fixture, made once: moving test pictures in 5 s chunks.
    const std::string fixtureMark = (project / ("fixture-" + std::to_string(seconds))).string();
    if (!std::filesystem::exists(fixtureMark)) {
        std::printf("making the %d s fixture...\n", seconds);
        const std::string t = std::to_string(seconds);
        if (!run("render_bench", "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t " + t +
                 " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 60 -force_key_frames 'expr:gte(t,n_forced*5)' "
                 "-f segment -segment_time 5 -reset_timestamps 1 '" + media + "/screen-%03d.mp4'") ||
            !run("render_bench", "ffmpeg -v error -y -f lavfi -i testsrc=size=1280x720:rate=30 -t " + t +
                 " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 60 -force_key_frames 'expr:gte(t,n_forced*5)' "
                 "-f segment -segment_time 5 -reset_timestamps 1 '" + media + "/camera-%03d.mp4'") ||
            !run("render_bench", "ffmpeg -v error -y -f lavfi -i sine=f=440:r=48000 -t " + t +
                 " -c:a aac -b:a 128k -f segment -segment_time 5 -reset_timestamps 1 '" + media + "/system-%03d.m4a'") ||
            !run("render_bench", "ffmpeg -v error -y -f lavfi -i sine=f=1000:r=48000 -t " + t +
                 " -c:a aac -b:a 128k -f segment -segment_time 5 -reset_timestamps 1 '" + media + "/mic-%03d.m4a'"))
            return 1;
        std::ofstream(fixtureMark) << "ok";
    }

    ProjectManifest manifest;
    manifest.screenFile = "screen.mp4";
    manifest.width = 1920;
    manifest.height = 1080;
    manifest.fps = 30;
    manifest.durationSeconds = seconds;
    std::vector<MediaChunkDescriptor> screen, camera, system, mic;
    for (int i = 0; i * 5 < seconds; ++i) {
        char name[64];
        for (auto [prefix, list] : {std::pair{"screen", &screen}, std::pair{"camera", &camera},
                                    std::pair{"system", &system}, std::pair{"mic", &mic}}) {
            const bool sound = list == &system || list == &mic;
            std::snprintf(name, sizeof name, sound ? "media/%s-%03d.m4a" : "media/%s-%03d.mp4", prefix, i);
            const double length = MediaDurationProbe::duration(project / name).value_or(5);
            list->push_back({name, i, i * 5.0, i * 5.0 + 5, length, MediaChunkState::sealed});
        }
    }
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{{MediaTrackRole::screen, screen},
                                                             {MediaTrackRole::camera, camera},
                                                             {MediaTrackRole::systemAudio, system},
                                                             {MediaTrackRole::microphone, mic}};
    manifest.micFile = "mic.m4a";
    manifest.cursorFile = "cursor.json";
    // The cursor rests at one place; the captions say four words over a third of the take.
    const double captionStart = seconds / 3.0, captionEnd = seconds / 3.0 + 4;
    std::ofstream(project / "cursor.json")
        << R"({"events":[{"t":0,"x":0.25,"y":0.3,"type":"move"},{"t":)" << seconds << R"(,"x":0.25,"y":0.3,"type":"move"}]})";
    std::ofstream(project / "transcript.json")
        << R"({"createdAt":"2026-12-12T00:00:00Z","locale":"en","timebase":"session","segments":[{"start":)"
        << NumberFormat::shortest(captionStart) << R"(,"end":)" << NumberFormat::shortest(captionEnd)
        << R"(,"text":"so we start here","words":[{"start":)" << NumberFormat::shortest(captionStart) << R"(,"end":)"
        << NumberFormat::shortest(captionEnd) << R"(,"text":"so we start here"}]}]})";

    EditState state;
    state.segments = {EditSegment("s1", 0, seconds, 1, false)};
    state.videoPadding = 20;
    state.videoBorderRadius = 24;
    state.background.type = BackgroundType::gradient;
    state.background.gradientFrom = "#0f172a";
    state.background.gradientTo = "#7c3aed";
    state.background.gradientAngle = 0;
    ZoomRegion zoom;
    zoom.id = "z";
    zoom.startTime = seconds / 6.0;
    zoom.endTime = seconds / 3.0;
    zoom.zoom = 2;
    zoom.x = 30;
    zoom.y = 40;
    state.zoomRegions = {zoom};
    CameraLayer cameraLayer;
    cameraLayer.shape = CameraShape::circle;
    cameraLayer.x = 85;
    cameraLayer.y = 80;
    cameraLayer.size = 25;
    state.cameraLayer = cameraLayer;
    state.privacyRegions = std::vector<PrivacyRegion>{{"p", 0.6, 0.1, 0.3, 0.3, PrivacyRegion::Mode::blur, 20, 0, std::nullopt}};
    state.captionsEnabled = true;
    CursorLayer cursorLayer;
    cursorLayer.clickHighlight = false;
    state.cursorLayer = cursorLayer;

    RenderLoopLive::Request request;
    request.plan = RenderPlan::make(state, manifest);
    request.state = state;
    request.background = BackgroundSpec::parse(state.background, project);
    request.screen = *MediaAssetBuilderLive::build(project, manifest, MediaTrackRole::screen, std::nullopt);
    request.camera = MediaAssetBuilderLive::build(project, manifest, MediaTrackRole::camera, std::nullopt);
    request.output = work / "ours.mp4";

    // What the reference needs as pictures: the background and both masks, at the layout's places.
    const FrameLayout layout = LayoutMath::frameLayout(0, state, 1920, 1080);
    const Rect video = layout.videoRect;
    const Rect bubble = *layout.bubbleRect;
    BackgroundImageLive::makeImage(request.background, 1920, 1080).save(QString::fromStdString((work / "bg.png").string()));
    const MaskCache::Mask corner = MaskCache::roundedRectMask({0, 0, video.width, video.height}, layout.cornerRadius);
    grey(corner, int(video.width), int(video.height)).save(QString::fromStdString((work / "corner.png").string()));
    const MaskCache::Mask circle = MaskCache::shapeMask({0, 0, bubble.width, bubble.height}, CameraShape::circle);
    grey(circle, int(bubble.width), int(bubble.height)).save(QString::fromStdString((work / "circle.png").string()));

    const int frames = static_cast<int>(request.plan.frames.size());
    // What our export's encoder is given, and the same for libx264 alone.
    const VideoEncoderSettings encoder = VideoEncoderSettings::forPlan(request.plan);
    const RenderLoopLive::Options renderOptions;
    const int keyFrames = std::max(1, int(std::lround(encoder.keyFrameIntervalSeconds * encoder.fps)));
    const std::string x264Settings = "-c:v libx264 -preset " + renderOptions.preset + " -profile:v high -b:v " +
                                     std::to_string(encoder.bitrate) + " -g " + std::to_string(keyFrames) +
                                     " -keyint_min " + std::to_string(std::min(keyFrames, encoder.fps)) + " -threads " +
                                     std::to_string(encoder.threads);
    std::printf("render_bench: %d frames of %dx%d at %d fps\n", frames, encoder.width, encoder.height, encoder.fps);
    std::printf("encoder settings, ours and both references: %s (threads 0: the encoder's choice)\n",
                x264Settings.c_str());

    // The caption box and the arrow, for the reference.
    const CaptionImage caption = CaptionRenderer::image(CaptionCue{{"so", "we", "start", "here"}, 0}, 1920, 1080);
    caption.box.save(QString::fromStdString((work / "caption.png").string()));
    const CursorOverlayRenderer::ArrowAsset arrow = CursorOverlayRenderer::makeArrowAsset(CursorArrow::baseHeight);
    arrow.image.save(QString::fromStdString((work / "arrow.png").string()));
    Point arrowAt = FrameCompositor::screenPoint({0.25, 0.3}, layout);
    arrowAt.x -= arrow.tipOffset.x();
    arrowAt.y -= arrow.tipOffset.y();

    // The reference: the same composition in one ffmpeg command.
    std::string list;
    for (const MediaChunkDescriptor& c : screen) list += "file '" + (project / c.relativePath).string() + "'\n";
    std::ofstream(work / "screen.txt") << list;
    list.clear();
    for (const MediaChunkDescriptor& c : camera) list += "file '" + (project / c.relativePath).string() + "'\n";
    std::ofstream(work / "camera.txt") << list;
    for (auto [tracks, name] : {std::pair{&system, "system.txt"}, std::pair{&mic, "mic.txt"}}) {
        list.clear();
        for (const MediaChunkDescriptor& c : *tracks) list += "file '" + (project / c.relativePath).string() + "'\n";
        std::ofstream(work / name) << list;
    }
    const std::string vw = std::to_string(int(video.width)), vh = std::to_string(int(video.height));
    const std::string bs = std::to_string(int(bubble.width));
    const std::string z0 = NumberFormat::shortest(zoom.startTime), z1 = NumberFormat::shortest(zoom.endTime);
    // The 2x zoom at its full effect: the visible half of the picture is centred at
    // 50 % + (focus - 50 %) / 2 of each side, as the layout's zoom offset places it.
    const std::string cropX = std::to_string(int((0.5 + (zoom.x - 50) / 100 * 0.5) * 1920 - 480));
    const std::string cropY = std::to_string(int((0.5 + (zoom.y - 50) / 100 * 0.5) * 1080 - 270));
    const std::string filter =
        "[0:v]split=2[raw][region];[region]crop=768:324:1152:108,boxblur=20[blurred];"
        "[raw][blurred]overlay=1152:108,split=3[a][b][c];"
        "[a]trim=0:" + z0 + ",setpts=PTS-STARTPTS,scale=" + vw + ":" + vh + "[p1];"
        "[b]trim=" + z0 + ":" + z1 + ",setpts=PTS-STARTPTS,crop=960:540:" + cropX + ":" + cropY + ",scale=" + vw + ":" + vh + "[p2];"
        "[c]trim=" + z1 + ",setpts=PTS-STARTPTS,scale=" + vw + ":" + vh + "[p3];"
        "[p1][p2][p3]concat=n=3:v=1:a=0,format=yuva420p[s];"
        "[s][3:v]alphamerge[sm];"
        "[1:v]crop=720:720,scale=" + bs + ":" + bs + ",format=yuva420p[cam];"
        "[cam][4:v]alphamerge[cm];"
        "[2:v][sm]overlay=" + std::to_string(int(video.x)) + ":" + std::to_string(int(video.y)) + ":shortest=1[f1];"
        "[f1][cm]overlay=" + std::to_string(int(bubble.x)) + ":" + std::to_string(int(bubble.y)) + "[f2];"
        "[f2][5:v]overlay=" + std::to_string(int(arrowAt.x)) + ":" + std::to_string(int(arrowAt.y)) + "[f3];"
        "[f3][6:v]overlay=" + std::to_string(caption.origin.x()) + ":" + std::to_string(caption.origin.y()) +
        ":enable=between(t\\," + NumberFormat::shortest(captionStart) + "\\," + NumberFormat::shortest(captionEnd) +
        "),format=yuv420p[out];"
        "[7:a][8:a]amix=inputs=2:normalize=0[sound]";
    const std::string reference =
        "ffmpeg -v error -y -f concat -safe 0 -i '" + (work / "screen.txt").string() + "' -f concat -safe 0 -i '" +
        (work / "camera.txt").string() + "' -loop 1 -framerate 30 -i '" + (work / "bg.png").string() +
        "' -loop 1 -framerate 30 -i '" + (work / "corner.png").string() + "' -loop 1 -framerate 30 -i '" +
        (work / "circle.png").string() + "' -loop 1 -framerate 30 -i '" + (work / "arrow.png").string() +
        "' -loop 1 -framerate 30 -i '" + (work / "caption.png").string() + "' -f concat -safe 0 -i '" +
        (work / "system.txt").string() + "' -f concat -safe 0 -i '" + (work / "mic.txt").string() +
        "' -filter_complex '" + filter + "' -map '[out]' -map '[sound]' -frames:v " +
        std::to_string(frames) + " -t " + std::to_string(seconds) + " " + x264Settings + " -c:a aac -b:a " +
        std::to_string(AudioMixBuilderLive::bitrate) + " -ar 48000 -ac 2 -movflags +faststart '" +
        (work / "ffmpeg.mp4").string() + "'";
    // libx264 alone on our exported frames, read from memory: they are decoded once, after our
    // first export, into raw pictures on /dev/shm (the work folder where there is none).
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path rawFrames =
        (std::filesystem::is_directory(shm) ? shm : work) / ("brivel-render-bench-" + std::to_string(getpid()) + ".yuv");
    const std::string size = std::to_string(encoder.width) + "x" + std::to_string(encoder.height);
    const std::string encoderAlone = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s " + size + " -r " +
                                     std::to_string(encoder.fps) + " -i '" + rawFrames.string() + "' " + x264Settings +
                                     " -f null -";
    std::printf("libx264 alone reads %s (raw yuv420p), writes nothing\n", rawFrames.c_str());

    struct Round {
        double ours, theirs, encodeOnly, stages[3], loadAtStart;
    };
    std::vector<Round> taken;
    const double loadBefore = loadNow();
    for (int round = 0; round < rounds; ++round) {
        Round r{};
        r.loadAtStart = loadNow();
        // Our export's stages end where its progress last stands at 0.7 (the pictures
        // finished, the encoder's last frames included), then where it reaches 0.85 and 1.
        SteadyClock::time_point start = SteadyClock::now();
        double reached[3] = {};
        Exporter().exportVideo({project, state, manifest, request.output}, [&](double p) {
            if (p <= 0.7 + 1e-9) reached[0] = secondsSince(start);
            for (int i = 1; i < 3; ++i)
                if (reached[i] == 0 && p >= std::array{0.7, 0.85, 1.0}[i] - 1e-9) reached[i] = secondsSince(start);
        }, {});
        r.ours = secondsSince(start);
        r.stages[0] = reached[0];
        r.stages[1] = reached[1] - reached[0];
        r.stages[2] = reached[2] - reached[1];
        if (round == 0 && !run("render_bench", "ffmpeg -v error -y -i '" + request.output.string() +
                                                   "' -f rawvideo -pix_fmt yuv420p '" + rawFrames.string() + "'"))
            return 1;
        start = SteadyClock::now();
        if (!run("render_bench", reference)) return 1;
        r.theirs = secondsSince(start);
        start = SteadyClock::now();
        if (!run("render_bench", encoderAlone)) return 1;
        r.encodeOnly = secondsSince(start);
        std::printf("round %d (load %s at its start): ours %s s, ffmpeg command %s s, libx264 alone %s s\n", round + 1,
                    number(r.loadAtStart).c_str(), number(r.ours).c_str(), number(r.theirs).c_str(),
                    number(r.encodeOnly).c_str());
        taken.push_back(r);
    }
    std::error_code ignored;
    std::filesystem::remove(rawFrames, ignored);

    std::vector<double> oursTimes, theirTimes, encodeTimes;
    double highestLoad = 0;
    for (const Round& r : taken) {
        oursTimes.push_back(r.ours);
        theirTimes.push_back(r.theirs);
        encodeTimes.push_back(r.encodeOnly);
        highestLoad = std::max(highestLoad, r.loadAtStart);
    }
    const double ours = median(oursTimes), theirs = median(theirTimes), encodeOnly = median(encodeTimes);
    const Round& middle = *std::find_if(taken.begin(), taken.end(), [&](const Round& r) { return r.ours == ours; });
    const double* stageSeconds = middle.stages;
    const bool quiet = loadBefore < std::max(1u, std::thread::hardware_concurrency()) / 4.0;

    const long oursFrames = frameCount(request.output);
    const long theirFrames = frameCount(work / "ffmpeg.mp4");
    const double oursDuration = duration(request.output), theirDuration = duration(work / "ffmpeg.mp4");
    std::printf("median of %d round%s each\n", rounds, rounds == 1 ? "" : "s");
    std::printf("ours:            %s s  %s frames/s  (%ld frames)\n", number(ours).c_str(), number(frames / ours).c_str(),
                oursFrames);
    std::printf("  of which pictures %s s, sound after them %s s, joining %s s\n", number(stageSeconds[0]).c_str(),
                number(stageSeconds[1]).c_str(), number(stageSeconds[2]).c_str());
    std::printf("ffmpeg command:  %s s  %s frames/s  (%ld frames)\n", number(theirs).c_str(),
                number(frames / theirs).c_str(), theirFrames);
    std::printf("libx264 alone:   %s s  %s frames/s\n", number(encodeOnly).c_str(), number(frames / encodeOnly).c_str());
    const auto verdict = [&](double ratio, double goal) {
        return !quiet ? "not judged: the machine was busy" : ratio <= goal ? "met" : "NOT MET";
    };
    std::printf("ratio ours / ffmpeg command: %s (goal <= %s: %s)\n", number(ours / theirs).c_str(),
                number(commandGoal).c_str(), verdict(ours / theirs, commandGoal));
    std::printf("ratio ours / libx264 alone:  %s (goal <= %s: %s)\n", number(ours / encodeOnly).c_str(),
                number(encoderGoal).c_str(), verdict(ours / encodeOnly, encoderGoal));
    std::printf("load average: %s before the first round (%s), at most %s at the start of a round, %s at the end\n",
                number(loadBefore).c_str(), quiet ? "quiet" : "busy", number(highestLoad).c_str(), number(loadNow()).c_str());
    std::printf("durations: ours %s s, ffmpeg command %s s\n", number(oursDuration).c_str(), number(theirDuration).c_str());
    if (oursFrames != theirFrames || oursFrames != frames) {
        std::printf("FRAME COUNTS DIFFER\n");
        return 2;
    }
    if (std::abs(oursDuration - theirDuration) > 1.0 / 30) {
        std::printf("DURATIONS DIFFER\n");
        return 2;
    }
    return 0;
}
