// screen_bench [seconds=60]
//
// The screen track at 1080p30 against FFmpeg's own X11 grabber with the same
// encoder settings (libx264 veryfast, zero latency, no B-frames, 8 Mbit/s), in
// the same run, while a client repaints a window at 60 Hz. Prints the CPU
// seconds of each (ours: this process, which also records the system audio;
// FFmpeg's: its process), their ratio, and our frame and drop counts.
// Run it under scripts/test-env.

#include "Recorder/FileLog.h"
#include "Recorder/ScreenTrackRecorderLive.h"

#include "Platform/tests/TestWindows.h"

extern "C" {
#include <libavutil/log.h>
}

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace brivel;

namespace {

double cpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 + double(usage.ru_stime.tv_sec) +
           usage.ru_stime.tv_usec / 1e6;
}

double selfCpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "screen_bench: no DISPLAY; run it under scripts/test-env\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brivel-screen-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    FileLog::setEnabled(false);
    av_log_set_level(AV_LOG_ERROR);

    brivel::testing::TestWindow painter({.x = 200, .y = 150, .width = 1200, .height = 700, .color = 0x3060c0,
                                         .altColor = 0xc06030, .repaint = true, .wmClass = "painter"});
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // Ours.
    RecordingConfiguration configuration;
    configuration.preset = QualityPreset::p1080;
    configuration.fps = 30;
    auto factory = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{},
                                                                std::string(FileLog::applicationId));
    const LiveCaptureSource source = factory->resolve();
    const Dimensions size = configuration.dimensions(source.widthInPoints, source.heightInPoints, source.backingScaleFactor);
    std::atomic<long> frames{0};
    std::atomic<long> dropped{0};
    double ours = 0;
    {
        ScreenTrackRecorderLive recorder(factory, configuration, size);
        recorder.setHealthReporter([&](const CaptureHealthEvent& e) {
            if (e.track != CaptureTrack::screen) return;
            if (e.kind == CaptureHealthEvent::Kind::sample) ++frames;
            if (e.kind == CaptureHealthEvent::Kind::dropped) dropped += e.amount;
        });
        const double before = selfCpu();
        recorder.start(dir / "screen.mp4");
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        recorder.stop({});
        ours = selfCpu() - before;
    }

    // FFmpeg's grabber, the same encoder settings.
    const std::string display = std::getenv("DISPLAY");
    const std::string length = std::to_string(seconds);
    const std::string out = (dir / "ffmpeg.mp4").string();
    const pid_t child = fork();
    if (child == 0) {
        execlp("ffmpeg", "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "x11grab", "-framerate", "30",
               "-video_size", "1920x1080", "-draw_mouse", "0", "-i", display.c_str(), "-t", length.c_str(), "-c:v",
               "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "high", "-bf", "0", "-b:v",
               "8M", "-maxrate", "12M", "-bufsize", "16M", "-g", "60", "-pix_fmt", "yuv420p", out.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "screen_bench: ffmpeg failed\n");
        return 1;
    }
    const double reference = cpuSeconds(usage);

    std::printf("screen_bench: %d s of 1920x1080 at 30 fps\n", seconds);
    std::printf("  ours (screen track + system audio): %.2f CPU s, %ld frames, %ld dropped\n", ours, frames.load(),
                dropped.load());
    std::printf("  ffmpeg x11grab + libx264 veryfast:  %.2f CPU s\n", reference);
    std::printf("  ratio ours/ffmpeg: %.2f\n", reference > 0 ? ours / reference : 0.0);
    std::filesystem::remove_all(dir);
    return 0;
}
