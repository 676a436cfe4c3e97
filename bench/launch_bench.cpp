// launch_bench BRIVEL_TOOL [runs=5]
//
// How long a user waits between starting a take and its session time 0 (every
// track live): `brivel-tool record` is launched as a fresh process with the
// screen, the microphone, the system audio and the synthetic camera, and the
// time from the launch to the session's start anchor in the finished project is
// measured, together with where the screen's first frame lies against that
// anchor. The same with the screen alone is the reference. Each is run `runs`
// times, alternating, first while a tone plays into the default output through
// a 50 ms buffer, as an interactive player does, then with nothing playing into
// it; the median, 95th percentile and maximum of each are printed against the
// goals (0.5 s to live; the first screen frame within one frame period of
// session time 0). An output with nothing to play renders two seconds ahead at a
// time and hands its monitor the first sound only at its next render, anywhere
// up to 2 s after the take opened it: the take must not wait for that. Meanwhile
// a box moves in a window, and a voice plays into the virtual microphone's feed,
// as a user speaks into a real one. (The virtual microphone is made from that
// feed's monitor, so without the voice it too would hand over its first sound up
// to 2 s late; a real microphone delivers from its first period.) Run it under
// scripts/test-env.

#include "Foundation/NumberFormat.h"
#include "BenchScreen.h"
#include "Platform/tests/TestWindows.h"
#include "Project/ProjectStore.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace brivel;

namespace {

constexpr double goalSeconds = 0.5;
constexpr int fps = 30;

struct Run {
    double toLive = 0;            // launch to session time 0, seconds
    double screenFirstFrame = 0;  // screen's first frame minus session time 0, seconds
    std::vector<std::string> trackLines;  // the session's per-track start lines, in the order they went live
    double tracksStart = 0;               // the slowest track's start, seconds: the tracks start together
};

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Runs one take; none when the tool fails or the project lacks its anchors.
std::optional<Run> take(const std::string& tool, const std::filesystem::path& out, bool allTracks) {
    std::vector<std::string> arguments = {tool, "record", "--out", out.string(), "--seconds", "1.5"};
    if (allTracks) arguments.insert(arguments.end(), {"--mic", "--system-audio", "--camera", "synthetic"});
    std::filesystem::remove_all(out);
    const std::filesystem::path log = std::filesystem::path(std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "/tmp") /
                                      "Brivel" / "brivel.log";
    std::filesystem::remove(log);

    const double launched = monotonicSeconds();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "launch_bench: brivel-tool record failed (%d)\n", status);
        return std::nullopt;
    }
    std::filesystem::path package;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        if (entry.path().extension() == ProjectStore::packageExtension) package = entry.path();
    if (package.empty()) {
        std::fprintf(stderr, "launch_bench: no package in %s\n", out.c_str());
        return std::nullopt;
    }
    const ProjectManifest manifest = ProjectStore().loadManifest(package);
    if (!manifest.sessionStartHostTime || !manifest.screenStartHostTime) {
        std::fprintf(stderr, "launch_bench: %s has no start anchors\n", package.c_str());
        return std::nullopt;
    }
    Run run;
    run.toLive = *manifest.sessionStartHostTime - launched;
    run.screenFirstFrame = *manifest.screenStartHostTime - *manifest.sessionStartHostTime;
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::string live = " live after ";
        if (line.find("RecordingSession.start: ") == std::string::npos) continue;
        if (const auto at = line.find(live); at != std::string::npos) {
            run.trackLines.push_back(line.substr(line.find("RecordingSession.start: ") + 24));
            const std::string field = line.substr(at + live.size());
            const double millis = NumberFormat::parse(field.substr(0, field.find_first_not_of("0123456789.-+e"))).value_or(0);
            run.tracksStart = std::max(run.tracksStart, millis / 1000);
        }
    }
    return run;
}

// The value below which `share` of the values lie (nearest rank).
double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(share * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> toLive(const std::vector<Run>& runs) {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(r.toLive);
    return v;
}

void report(const char* name, const std::vector<Run>& runs) {
    const std::vector<double> live = toLive(runs);
    std::vector<double> first;
    for (const Run& r : runs) first.push_back(r.screenFirstFrame);
    const auto [firstMin, firstMax] = std::minmax_element(first.begin(), first.end());
    std::printf("  %-30s launch to live p50 %.3f s, p95 %.3f s, max %.3f s (min %.3f); first screen frame %+.0f ms "
                "(%+.0f..%+.0f) of session time 0\n",
                name, median(live), percentile(live, 0.95), *std::max_element(live.begin(), live.end()),
                *std::min_element(live.begin(), live.end()), median(first) * 1000, *firstMin * 1000, *firstMax * 1000);
}

// One line a run: launch to live, the part spent before the session started its
// tracks (process start, the handle's checks, building the recorders), and each
// track's start in the order they went live. The screen comes last by design:
// it begins writing once the others are live, so its figure includes theirs and
// its own first frame after them.
void reportRuns(const std::vector<Run>& runs) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        std::string tracks;
        for (const auto& line : r.trackLines) tracks += (tracks.empty() ? "" : ", ") + line;
        std::printf("    run %2zu: %.3f s to live = %.3f s before the tracks start + %.3f s starting them, first screen frame "
                    "%+.0f ms: %s\n",
                    i + 1, r.toLive, r.toLive - r.tracksStart, r.tracksStart, r.screenFirstFrame * 1000, tracks.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: launch_bench BRIVEL_TOOL [runs=5]\n");
        return 2;
    }
    const std::string tool = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 5;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "launch_bench: no DISPLAY; run it under scripts/test-env\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "brivel-launch-bench";
    brivel::testing::TestWindow painter({.x = 200, .y = 150, .width = 1200, .height = 700, .color = 0x3060c0,
                                         .wmClass = "painter"});
    const pid_t mover = bench::spawnMover(painter.id(), 1200, 700);
    const pid_t player = bench::spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                       "sine=frequency=440:beep_factor=4:sample_rate=48000", "-buffer_duration", "50", "-t",
                                       std::to_string(10 * count + 30), "-f", "pulse", "launch_bench"});
    bool playing = true;
    // A voice into the virtual microphone's feed, as a user speaks into a real one.
    const pid_t voice = bench::spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                      "sine=frequency=220:beep_factor=2:sample_rate=48000", "-buffer_duration", "50", "-t",
                                      std::to_string(10 * count + 30), "-f", "pulse", "-device", "mic_feed",
                                      "launch_bench voice"});
    std::this_thread::sleep_for(std::chrono::seconds(1));

    double loadBefore[3] = {0, 0, 0};
    getloadavg(loadBefore, 3);
    std::vector<Run> screenOnly, withTone, silentOutput;
    for (std::vector<Run>* all : {&withTone, &silentOutput}) {
        if (all == &silentOutput) {
            // Nothing plays into the output from here on; once the player has
            // gone the output renders two seconds ahead at a time.
            kill(player, SIGKILL);
            waitpid(player, nullptr, 0);
            playing = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        }
        for (int i = 0; i < count; ++i) {
            const auto reference = take(tool, out, false);
            const auto full = take(tool, out, true);
            if (!reference || !full) {
                for (const pid_t helper : {voice, mover}) kill(helper, SIGKILL);
                if (playing) kill(player, SIGKILL);
                return 1;
            }
            screenOnly.push_back(*reference);
            all->push_back(*full);
        }
    }
    std::filesystem::remove_all(out);
    for (const pid_t helper : {voice, mover}) {
        kill(helper, SIGKILL);
        waitpid(helper, nullptr, 0);
    }

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("launch_bench: %d runs each, load average %.1f before, %.1f after, on %ld cores\n", count, loadBefore[0],
                load[0], sysconf(_SC_NPROCESSORS_ONLN));
    report("screen alone (reference):", screenOnly);
    const struct {
        const char* name;
        const std::vector<Run>& runs;
    } modes[] = {{"screen+mic+system+camera, tone:", withTone}, {"screen+mic+system+camera, silent:", silentOutput}};
    for (const auto& mode : modes) report(mode.name, mode.runs);
    for (const auto& mode : modes) {
        const double full = median(toLive(mode.runs));
        const double fullP95 = percentile(toLive(mode.runs), 0.95);
        const std::vector<double> live = toLive(mode.runs);
        const double fullMax = *std::max_element(live.begin(), live.end());
        const double firstFrame = median([&] {
            std::vector<double> v;
            for (const Run& r : mode.runs) v.push_back(r.screenFirstFrame);
            return v;
        }());
        std::printf("  %s\n    ratio to screen alone: p50 %.2f, p95 %.2f\n", mode.name, full / median(toLive(screenOnly)),
                    fullP95 / percentile(toLive(screenOnly), 0.95));
        std::printf("    goal: live within %.1f s: p50 %s, p95 %s, max %s; first screen frame within %.0f ms of session "
                    "time 0: %s\n",
                    goalSeconds, full <= goalSeconds ? "met" : "MISSED", fullP95 <= goalSeconds ? "met" : "MISSED",
                    fullMax <= goalSeconds ? "met" : "MISSED", 1000.0 / fps,
                    std::abs(firstFrame) <= 1.0 / fps ? "met" : "MISSED");
    }
    for (const auto& mode : modes) {
        std::printf("  every run, %s\n", mode.name);
        reportRuns(mode.runs);
    }
    return 0;
}
