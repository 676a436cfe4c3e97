// screen_bench [seconds=60] [fps=30] [busy=0] [take] [shared]
//
// The default screen take at 1080p (the whole screen, this application's own
// windows kept out (one of them, like the camera bubble, stays over the moving
// picture), the system audio beside it) against FFmpeg recording the
// same: its X11 grabber and libx264 with the same settings (veryfast, zero
// latency, no B-frames, 8 Mbit/s, 12 Mbit/s peak, a key frame every 2 s), and
// the same output's monitor through its PulseAudio input (48 kHz stereo, 10 ms
// fragments, as ours reads it) into AAC at 128 kbit/s. Both run one after the
// other in the same run, while a box moves across a 1200x700 window every 8 ms
// and a tone with noise plays into the default output.
//
// Prints the CPU seconds of each (ours: this process; FFmpeg's: its two
// processes), their ratio, the frames each wrote and how many of them hold a new
// picture (read back from the files), our drops, and, for information, the X
// server's CPU seconds during each. Run it under scripts/test-env.
//
// Under load: `busy` processes that only spin run beside both sides (give the
// number of cores to load the machine fully); each side's pictures captured and
// missed (ticks of the take without a new picture) are then printed against the
// goal: ours misses no more than FFmpeg and captures 29 or more a second at 30.
// The busy processes start a session of their own, as a build started from a
// terminal does, so that the kernel's per-session scheduling groups (autogroups)
// treat them as they would treat that build; with `shared` they stay in the
// benchmark's session, beside both recorders and the test X server, as every
// process is on a system without autogroups. The per-thread figures then show
// where the time went: how long our threads, the X server and the moving window
// waited to run.
// With `take`, our side records a whole take as a user makes one: the
// synthetic camera and the microphone run beside the screen.

#include "Recorder/CameraTrackRecorderLive.h"
#include "Foundation/FfmpegHandles.h"
#include "Foundation/FileLog.h"
#include "Recorder/MicTrackRecorderLive.h"
#include "Recorder/ScreenTrackRecorderLive.h"

#include "BenchScreen.h"
#include "BenchThreads.h"
#include "Platform/SyntheticCameraDevice.h"
#include "Platform/tests/TestWindows.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace brivel;
using brivel::bench::spawn;
using brivel::bench::spawnMover;
using brivel::bench::ThreadSchedule;
using brivel::bench::threadsOf;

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

// The X server's process: the peer of a connection to it.
std::optional<pid_t> xServerProcess() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::optional<pid_t> pid;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (!xcb_connection_has_error(c) &&
        getsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0)
        pid = peer.pid;
    xcb_disconnect(c);
    return pid;
}

// CPU seconds a process has used so far (utime + stime of /proc/PID/stat).
std::optional<double> processCpu(std::optional<pid_t> pid) {
    if (!pid) return std::nullopt;
    std::ifstream file("/proc/" + std::to_string(*pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; fields >> field; ++i) {  // field 3 is the state
        if (i == 14) user = std::stod(field);
        if (i == 15) {
            system = std::stod(field);
            return (user + system) / double(sysconf(_SC_CLK_TCK));
        }
    }
    return std::nullopt;
}

// Prints what each thread of a process ran and waited between two looks,
// threads of one name together; the nice values are those of the second look.
void printSchedule(const char* who, const std::map<pid_t, ThreadSchedule>& before,
                   const std::map<pid_t, ThreadSchedule>& after) {
    struct Sum { std::set<int> nices; int policy = 0; int threads = 0; double ran = 0, waited = 0; long slices = 0; };
    std::map<std::string, Sum> byName;
    for (const auto& [tid, t] : after) {
        const auto was = before.find(tid);
        Sum& sum = byName[t.name];
        sum.nices.insert(t.nice);
        sum.policy = t.policy;
        ++sum.threads;
        sum.ran += t.ranSeconds - (was != before.end() ? was->second.ranSeconds : 0);
        sum.waited += t.waitedSeconds - (was != before.end() ? was->second.waitedSeconds : 0);
        sum.slices += t.slices - (was != before.end() ? was->second.slices : 0);
    }
    for (const auto& [name, sum] : byName) {
        if (sum.ran < 0.01 && sum.waited < 0.01) continue;
        std::string nices;
        for (int n : sum.nices) {
            if (!nices.empty()) nices += ',';
            nices += std::to_string(n);
        }
        std::printf("    %-7s %-16s x%-2d nice %-6s policy %d: ran %6.2f s, waited to run %6.2f s (%.2f ms a wake-up)\n", who,
                    name.c_str(), sum.threads, nices.c_str(), sum.policy, sum.ran, sum.waited,
                    sum.slices > 0 ? 1000 * sum.waited / double(sum.slices) : 0.0);
    }
}

// Passes a stream's frames on and notes the time and kind of each tick, and
// when the stream handed it over (the grab's reply, or the round trip that
// found the screen unchanged, had come back by then).
class TickLog {
public:
    struct Tick { Nanoseconds at; bool complete; Nanoseconds handedOverAt; };
    std::vector<Tick> ticks;  // stream thread until the stream stops
};

class LoggingStreamFactory final : public ScreenStreamFactory {
public:
    explicit LoggingStreamFactory(std::shared_ptr<TickLog> log) : log(std::move(log)) {}
    std::unique_ptr<ScreenStream> make() override {
        class Stream final : public ScreenStream {
        public:
            explicit Stream(std::shared_ptr<TickLog> log) : log(std::move(log)) {}
            void start(const ScreenStreamConfiguration& configuration, OnFrame onFrame, OnStop onStop) override {
                inner.start(configuration, [log = log, onFrame = std::move(onFrame)](ScreenFrame frame) {
                    log->ticks.push_back({frame.captureTime, frame.status == ScreenFrame::Status::complete,
                                          std::chrono::steady_clock::now().time_since_epoch()});
                    onFrame(std::move(frame));
                }, std::move(onStop));
            }
            void stop() override { inner.stop(); }
        private:
            std::shared_ptr<TickLog> log;
            ScreenStreamLive inner;
        };
        return std::make_unique<Stream>(log);
    }
private:
    std::shared_ptr<TickLog> log;
};

FormatInputPtr openMedia(const std::filesystem::path& file) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return nullptr;
    return FormatInputPtr(format);
}

// Video packets in the files, read back.
long videoFrames(const std::vector<std::filesystem::path>& files) {
    long frames = 0;
    for (const auto& file : files) {
        const FormatInputPtr format = openMedia(file);
        if (!format) continue;
        if (avformat_find_stream_info(format.get(), nullptr) >= 0) {
            const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            const PacketPtr packet(av_packet_alloc());
            while (video >= 0 && av_read_frame(format.get(), packet.get()) >= 0) {
                if (packet->stream_index == video) ++frames;
                av_packet_unref(packet.get());
            }
        }
    }
    return frames;
}

// Hands every decoded frame of the files' video streams to `each`, file by file.
void forEachVideoFrame(const std::vector<std::filesystem::path>& files, const std::function<void(const AVFrame&)>& each) {
    for (const auto& file : files) {
        const FormatInputPtr format = openMedia(file);
        if (!format) continue;
        const int index = avformat_find_stream_info(format.get(), nullptr) >= 0
                              ? av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                              : -1;
        const AVCodec* codec = index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
        const CodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[index]->codecpar) < 0 ||
            avcodec_open2(decoder.get(), codec, nullptr) < 0)
            continue;
        const PacketPtr packet(av_packet_alloc());
        const FramePtr frame(av_frame_alloc());
        const auto drain = [&] {
            while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) each(*frame);
        };
        while (av_read_frame(format.get(), packet.get()) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) == 0) drain();
            av_packet_unref(packet.get());
        }
        avcodec_send_packet(decoder.get(), nullptr);
        drain();
    }
}

// Decoded frames whose picture differs from the one before (luma sampled on a
// coarse grid): what each side actually had to encode as new.
long changedFrames(const std::vector<std::filesystem::path>& files) {
    long changed = 0;
    std::vector<std::uint8_t> previous;
    forEachVideoFrame(files, [&](const AVFrame& frame) {
        std::vector<std::uint8_t> samples;
        for (int y = 0; y < frame.height; y += 8)
            for (int x = 0; x < frame.width; x += 8) samples.push_back(frame.data[0][y * frame.linesize[0] + x]);
        std::size_t moved = 0;  // samples that differ by more than coding noise
        if (previous.size() == samples.size())
            for (std::size_t i = 0; i < samples.size(); ++i) moved += std::abs(samples[i] - previous[i]) > 24;
        if (moved > samples.size() / 1000) ++changed;
        previous = std::move(samples);
    });
    return changed;
}

// The x264 preset each file was encoded at, told by the settings x264 writes
// into its first picture: "veryfast" (subme=2), "superfast" (subme=1),
// "ultrafast" (subme=0, no CABAC); "?" where none is found.
std::string presetsOf(const std::vector<std::filesystem::path>& files) {
    std::string presets;
    for (const auto& file : files) {
        std::string preset = "?";
        const FormatInputPtr format = openMedia(file);
        if (format && avformat_find_stream_info(format.get(), nullptr) >= 0) {
            const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            const PacketPtr packet(av_packet_alloc());
            while (video >= 0 && av_read_frame(format.get(), packet.get()) >= 0) {
                const bool first = packet->stream_index == video;
                const std::string bytes(reinterpret_cast<const char*>(packet->data), std::size_t(packet->size));
                av_packet_unref(packet.get());
                if (!first) continue;
                const auto subme = bytes.find("subme=");
                if (subme != std::string::npos && subme + 6 < bytes.size()) {
                    const char level = bytes[subme + 6];
                    preset = level == '0' ? "ultrafast" : level == '1' ? "superfast" : level == '2' ? "veryfast" : "other";
                }
                break;
            }
        }
        presets += (presets.empty() ? "" : " ") + preset;
    }
    return presets;
}

// The synthetic camera's frame numbers in the files, decoded: how many of the
// frames it delivered from the first written to the last are not there.
long missingCameraFrames(const std::vector<std::filesystem::path>& files) {
    std::vector<int> numbers;
    forEachVideoFrame(files, [&](const AVFrame& frame) {
        numbers.push_back(SyntheticCameraDevice::readFrameNumber(frame).value_or(-1));
    });
    long missing = 0;
    for (std::size_t i = 1; i < numbers.size(); ++i) missing += std::max(0, numbers[i] - numbers[i - 1] - 1);
    return missing + long(std::count(numbers.begin(), numbers.end(), -1));
}

bool hasAudio(const std::filesystem::path& file) {
    const FormatInputPtr format = openMedia(file);
    if (!format) return false;
    return avformat_find_stream_info(format.get(), nullptr) >= 0 &&
           av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
}

std::vector<std::filesystem::path> filesStartingWith(const std::filesystem::path& dir, const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int fps = argc > 2 ? std::atoi(argv[2]) : 30;
    const int busy = argc > 3 ? std::atoi(argv[3]) : 0;
    bool wholeTake = false, sharedSession = false, badWord = false;
    for (int i = 4; i < argc; ++i) {
        const std::string word = argv[i];
        wholeTake = wholeTake || word == "take";
        sharedSession = sharedSession || word == "shared";
        badWord = badWord || (word != "take" && word != "shared");
    }
    if (seconds < 1 || fps < 1 || busy < 0 || badWord) {
        std::fprintf(stderr, "usage: screen_bench [seconds=60] [fps=30] [busy=0] [take] [shared]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "screen_bench: no DISPLAY; run it under scripts/test-env\n");
        return 2;
    }
    const std::optional<std::string> monitor = AudioCaptureLive::defaultOutputMonitor();
    if (!monitor) {
        std::fprintf(stderr, "screen_bench: no default sound output; run it under scripts/test-env\n");
        return 2;
    }
    // A folder of this run's own: runs side by side on one machine must not
    // write into, or clear away, each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("brivel-screen-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    FileLog::setEnabled(false);
    av_log_set_level(AV_LOG_ERROR);
    const std::optional<pid_t> xServer = xServerProcess();

    brivel::testing::TestWindow painter({.x = 200, .y = 150, .width = 1200, .height = 700, .color = 0x3060c0,
                                         .wmClass = "painter"});
    bench::MoverDrawLog* const moverDraws = bench::MoverDrawLog::createShared();
    const pid_t mover = spawnMover(painter.id(), 1200, 700, moverDraws);
    // One window of our own over it, as the camera bubble or the control panel
    // stays on the screen during a take: kept out of our picture, the windows
    // beneath shown in its place.
    brivel::testing::TestWindow bubble({.x = 1000, .y = 500, .width = 320, .height = 320, .color = 0xe0e0e0,
                                        .wmClass = "brivel", .inThisProcess = true});
    // Something to hear: a beeping tone over pink noise, played into the default output.
    const pid_t player = spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                "sine=frequency=440:beep_factor=4:sample_rate=48000", "-f", "lavfi", "-i",
                                "anoisesrc=color=pink:amplitude=0.1:sample_rate=48000", "-filter_complex",
                                "amix=inputs=2,aformat=channel_layouts=stereo", "-t", std::to_string(3 * seconds + 30),
                                "-f", "pulse", "screen_bench"});
    // Other work that wants every core, at the priority of ours.
    std::vector<pid_t> spinners;
    for (int i = 0; i < busy; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            if (!sharedSession) setsid();
            volatile std::uint64_t n = 0;
            for (;;) n = n + 1;
        }
        spinners.push_back(child);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // Ours.
    RecordingConfiguration configuration;
    configuration.preset = QualityPreset::p1080;
    configuration.fps = fps;
    auto factory = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{},
                                                                std::string(FileLog::applicationId));
    const LiveCaptureSource source = factory->resolve();
    const Dimensions size = configuration.dimensions(source.widthInPoints, source.heightInPoints, source.backingScaleFactor);
    const auto tickLog = std::make_shared<TickLog>();
    std::map<pid_t, ThreadSchedule> selfBefore, selfAfter, xBefore, xAfter, moverBefore, moverAfter;
    std::atomic<long> captured{0};
    std::atomic<long> dropped{0};
    std::atomic<long> cameraDropped{0};
    double ours = 0;
    std::optional<double> oursServer;
    {
        ScreenTrackRecorderLive::Dependencies dependencies;
        dependencies.streams = std::make_shared<LoggingStreamFactory>(tickLog);
        ScreenTrackRecorderLive recorder(factory, configuration, size, dependencies);
        recorder.setHealthReporter([&](const CaptureHealthEvent& e) {
            if (e.track != CaptureTrack::screen) return;
            if (e.kind == CaptureHealthEvent::Kind::sample) ++captured;
            if (e.kind == CaptureHealthEvent::Kind::dropped) dropped += e.amount;
        });
        std::unique_ptr<CameraSessionHubLive> hub;
        std::unique_ptr<CameraTrackRecorderLive> camera;
        std::unique_ptr<MicTrackRecorderLive> mic;
        if (wholeTake) {
            hub = std::make_unique<CameraSessionHubLive>(
                std::make_shared<SyntheticCameraProvider>(std::make_shared<SyntheticCameraDevice>()));
            CameraTrackRecorderLive::Dependencies cameraDependencies;
            cameraDependencies.hub = hub.get();
            camera = std::make_unique<CameraTrackRecorderLive>(std::nullopt, RecordingTrack::camera, CaptureTrack::camera,
                                                               cameraDependencies);
            camera->setHealthReporter([&](const CaptureHealthEvent& e) {
                if (e.kind == CaptureHealthEvent::Kind::dropped) cameraDropped += e.amount;
            });
            mic = std::make_unique<MicTrackRecorderLive>(std::nullopt);
        }
        const std::optional<double> serverBefore = processCpu(xServer);
        const double before = selfCpu();
        if (wholeTake) {
            std::thread cameraStart([&] { camera->start(dir / "camera.mp4"); });
            std::thread micStart([&] { mic->start(dir / "mic.m4a"); });
            recorder.prepare(dir / "screen.mp4");
            cameraStart.join();
            micStart.join();
        }
        recorder.start(dir / "screen.mp4");
        selfBefore = threadsOf(getpid());
        if (xServer) xBefore = threadsOf(*xServer);
        moverBefore = threadsOf(mover);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        selfAfter = threadsOf(getpid());
        if (xServer) xAfter = threadsOf(*xServer);
        moverAfter = threadsOf(mover);
        recorder.stop({});
        if (wholeTake) {
            camera->stop({});
            mic->stop({});
        }
        ours = selfCpu() - before;
        if (const auto after = processCpu(xServer); after && serverBefore) oursServer = *after - *serverBefore;
    }
    std::vector<std::filesystem::path> oursFiles = filesStartingWith(dir, "screen");
    std::sort(oursFiles.begin(), oursFiles.end());  // "screen-chunk-0001.mp4" ... "screen.mp4": the first comes last
    std::rotate(oursFiles.begin(), oursFiles.end() - 1, oursFiles.end());
    const long oursFrames = videoFrames(oursFiles);
    const long cameraFrames = wholeTake ? videoFrames(filesStartingWith(dir, "camera")) : 0;
    const auto oursAudio = filesStartingWith(dir, "system-audio");
    const bool oursHasAudio = !oursAudio.empty() && hasAudio(oursAudio.front());

    // FFmpeg recording the same, as ours does it: the picture and the sound into
    // files of their own, here by two processes side by side. (One process with
    // both inputs waits on the sound to interleave the file and then grabs the
    // screen only a few times a second, or, with deep input queues, in bursts
    // to catch up: neither is the same work.)
    const std::string out = (dir / "ffmpeg.mp4").string();
    const std::string audioOut = (dir / "ffmpeg.m4a").string();
    const std::optional<double> serverBefore = processCpu(xServer);
    const pid_t video = spawn(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-y",
         "-f", "x11grab", "-framerate", std::to_string(fps), "-video_size",
         std::to_string(size.width) + "x" + std::to_string(size.height), "-draw_mouse", "0", "-i", std::getenv("DISPLAY"),
         "-t", std::to_string(seconds),
         "-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency", "-profile:v", "high", "-bf", "0",
         "-b:v", std::to_string(configuration.videoBitrate()), "-maxrate", std::to_string(configuration.videoBitrate() * 3 / 2),
         "-bufsize", std::to_string(configuration.videoBitrate() * 2), "-g", std::to_string(fps * 2), "-pix_fmt", "yuv420p",
         out});
    const pid_t audio = spawn(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-y",
         "-f", "pulse", "-sample_rate", "48000", "-channels", "2", "-fragment_size", "1920", "-i", *monitor,
         "-t", std::to_string(seconds),
         "-c:a", "aac", "-b:a", std::to_string(RecordingConfiguration::audioBitrate), "-ar", "48000", "-ac", "2", audioOut});
    double reference = 0;
    bool referenceFailed = false;
    for (const pid_t child : {video, audio}) {
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        reference += cpuSeconds(usage);
        referenceFailed = referenceFailed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    std::optional<double> referenceServer;
    if (const auto after = processCpu(xServer); after && serverBefore) referenceServer = *after - *serverBefore;
    spinners.push_back(player);
    spinners.push_back(mover);
    for (const pid_t helper : spinners) {
        kill(helper, SIGKILL);
        waitpid(helper, nullptr, 0);
    }
    if (referenceFailed) {
        std::fprintf(stderr, "screen_bench: ffmpeg failed\n");
        return 1;
    }
    const long referenceFrames = videoFrames({out});

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("screen_bench: %d s of %dx%d at %d fps, with the system audio%s; %d busy processes beside (%s), load average %.1f on %ld cores\n",
                seconds, size.width, size.height, fps, wholeTake ? ", the camera and the microphone (ours)" : "", busy,
                sharedSession ? "in our session" : "in a session of their own", load[0], sysconf(_SC_NPROCESSORS_ONLN));
    const long oursNew = changedFrames(oursFiles);
    const long referenceNew = changedFrames({out});
    std::printf("  ours:   %6.2f CPU s, %ld frames written (%ld captured, %ld new pictures), %ld dropped, audio %s\n",
                ours, oursFrames, captured.load(), oursNew, dropped.load(), oursHasAudio ? "yes" : "MISSING");
    std::printf("          the chunks' presets: %s\n", presetsOf(oursFiles).c_str());
    if (wholeTake) {
        std::vector<std::filesystem::path> chunks = filesStartingWith(dir, "camera");
        std::sort(chunks.begin(), chunks.end());  // "camera-chunk-0001.mp4" ... "camera.mp4": the first comes last
        if (!chunks.empty()) std::rotate(chunks.begin(), chunks.end() - 1, chunks.end());
        std::printf("          camera: %ld frames written (%.1f a second), %ld dropped, %ld of its numbered frames "
                    "missing in the files; its chunks' presets: %s\n",
                    cameraFrames, double(cameraFrames) / seconds, cameraDropped.load(), missingCameraFrames(chunks),
                    presetsOf(chunks).c_str());
    }
    std::printf("  ffmpeg: %6.2f CPU s, %ld frames written (%ld new pictures), audio %s\n", reference, referenceFrames,
                referenceNew, hasAudio(audioOut) ? "yes" : "MISSING");
    // The mover changes the picture before every tick, so a tick without a new picture is a missed one.
    const long ticks = long(seconds) * fps;
    std::printf("  pictures captured / missed: ours %ld / %ld (%.1f a second), ffmpeg %ld / %ld (%.1f a second)\n",
                oursNew, std::max(0L, ticks - oursNew), double(oursNew) / seconds, referenceNew,
                std::max(0L, ticks - referenceNew), double(referenceNew) / seconds);
    if (busy > 0)
        std::printf("  goal under load: ours misses no more than ffmpeg: %s; 29 or more a second at 30: %s\n",
                    oursNew >= referenceNew ? "met" : "MISSED",
                    fps != 30 ? "n/a" : double(oursNew) / seconds >= 29 ? "met" : "MISSED");
    std::printf("  ratio ours/ffmpeg: %.2f", reference > 0 ? ours / reference : 0.0);
    // FFmpeg's grabber skips the ticks it is late for, which leaves it less to encode;
    // ours writes a frame again where a chunk would otherwise end before its sound.
    if (oursFrames > 0 && referenceFrames > 0)
        std::printf(" (per frame written: %.2f / %.2f ms, %.2f)", 1000 * ours / double(oursFrames),
                    1000 * reference / double(referenceFrames), (ours / double(oursFrames)) / (reference / double(referenceFrames)));
    std::printf("\n");
    {
        // Our grab ticks: those given up (due, never served: a grab waited on the
        // X server past the catch-up, or the grab thread on a core), the stalls
        // (gaps of more than one and a half periods, after which the ticks due
        // meanwhile follow at once), and what ran meanwhile.
        const Nanoseconds period = nanosecondsPerSecond / fps;
        long complete = 0, stalls = 0, due = 0;
        Nanoseconds worst{0};
        for (std::size_t i = 0; i < tickLog->ticks.size(); ++i) {
            complete += tickLog->ticks[i].complete;
            if (i == 0) continue;
            const Nanoseconds gap = tickLog->ticks[i].at - tickLog->ticks[i - 1].at;
            worst = std::max(worst, gap);
            stalls += gap > period * 3 / 2;
        }
        if (tickLog->ticks.size() > 1)
            due = long((tickLog->ticks.back().at - tickLog->ticks.front().at + period / 2) / period) + 1;
        const long givenUp = std::max(0L, due - long(tickLog->ticks.size()));
        std::printf("  our grab ticks: %zu of %ld due (%ld with a new picture), %ld given up; %ld stalls, longest gap %.1f ms\n",
                    tickLog->ticks.size(), due, complete, givenUp, stalls, double(worst.count()) / 1e6);
        std::printf("  where ours missed pictures: %ld ticks given up (a grab waited on the X server, or the grab thread on a core), "
                    "%ld ticks found the screen unchanged (the X server or the moving window had not run), "
                    "%ld frames dropped waiting for the encoder\n",
                    givenUp, long(tickLog->ticks.size()) - complete, dropped.load());
        // Why each tick that found the screen unchanged did: had the mover sent no
        // drawing since the picture before came back (it waited for a core), or
        // had the X server not handled what it was sent yet (it waited for a core,
        // or answered our round trip first)? And was our own tick late?
        const auto ns = [](Nanoseconds t) { return std::int64_t(t.count()); };
        const auto ms = [](Nanoseconds t) { return double(t.count()) / 1e6; };
        long moverIdle = 0, serverBehind = 0, lateUnchanged = 0, lateTicks = 0;
        std::vector<Nanoseconds> replies, roundTrips, lateness;
        long dueIndex = 0;
        for (std::size_t i = 0; i < tickLog->ticks.size(); ++i) {
            const TickLog::Tick& tick = tickLog->ticks[i];
            (tick.complete ? replies : roundTrips).push_back(tick.handedOverAt - tick.at);
            if (i == 0) continue;
            // The tick's due time: the next period, unless ticks were given up after a long stall.
            const Nanoseconds sinceFirst = tick.at - tickLog->ticks.front().at;
            dueIndex = std::max(dueIndex + 1, long((sinceFirst - nanosecondsPerSecond / 2) / period));
            const Nanoseconds late = std::max(Nanoseconds(0), sinceFirst - dueIndex * period);
            lateness.push_back(late);
            const bool isLate = late > std::chrono::milliseconds(2);
            lateTicks += isLate;
            if (tick.complete) continue;
            lateUnchanged += isLate;
            const std::uint64_t sent = moverDraws ? moverDraws->sentBetween(ns(tickLog->ticks[i - 1].handedOverAt), ns(tick.at)) : 0;
            (sent == 0 ? moverIdle : serverBehind) += 1;
        }
        const auto percentiles = [&](std::vector<Nanoseconds> values) {
            if (values.empty()) return std::string("none");
            std::sort(values.begin(), values.end());
            char text[96];
            std::snprintf(text, sizeof text, "median %.1f, p90 %.1f, max %.1f ms", ms(values[values.size() / 2]),
                          ms(values[values.size() * 9 / 10]), ms(values.back()));
            return std::string(text);
        };
        std::printf("  the ticks that found the screen unchanged: %ld after which the mover had sent nothing since the picture before "
                    "(the mover waited), %ld with the mover's drawing sent but not yet handled by the X server (the server waited); "
                    "%ld of them served more than 2 ms late\n",
                    moverIdle, serverBehind, lateUnchanged);
        std::printf("  our ticks: %ld served more than 2 ms late (lateness %s); grab replies %s; unchanged round trips %s\n",
                    lateTicks, percentiles(lateness).c_str(), percentiles(replies).c_str(), percentiles(roundTrips).c_str());
        if (moverDraws) {
            // The mover draws every 8 ms when it gets a core.
            const std::uint64_t n = std::min<std::uint64_t>(moverDraws->count.load(), bench::MoverDrawLog::capacity);
            const std::int64_t from = ns(tickLog->ticks.empty() ? Nanoseconds(0) : tickLog->ticks.front().at);
            const std::int64_t to = ns(tickLog->ticks.empty() ? Nanoseconds(0) : tickLog->ticks.back().at);
            std::vector<Nanoseconds> gaps;
            for (std::uint64_t k = 1; k < n; ++k)
                if (moverDraws->sentAt[k - 1] >= from && moverDraws->sentAt[k] <= to)
                    gaps.push_back(Nanoseconds(moverDraws->sentAt[k] - moverDraws->sentAt[k - 1]));
            const long longGaps = long(std::count_if(gaps.begin(), gaps.end(), [&](Nanoseconds g) { return g > period; }));
            std::printf("  the mover during ours: %zu drawings, gaps between them %s, %ld longer than a period\n", gaps.size() + 1,
                        percentiles(gaps).c_str(), longGaps);
        }
        printSchedule("ours", selfBefore, selfAfter);
        printSchedule("X", xBefore, xAfter);
        printSchedule("mover", moverBefore, moverAfter);
    }
    if (oursServer && referenceServer)
        std::printf("  X server meanwhile: %.2f CPU s beside ours, %.2f beside ffmpeg\n", *oursServer, *referenceServer);
    std::filesystem::remove_all(dir);
    return 0;
}
