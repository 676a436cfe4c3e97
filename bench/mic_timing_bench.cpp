// mic_timing_bench [seconds=600] [source=virt_mic] [sink=mic_feed]
//
// How well the microphone track places sound in time. A player of our own
// writes a 1 kHz beep every 2 s into `sink` and notes, for each beep, the
// CLOCK_MONOTONIC instant at which PulseAudio will play its first sample
// (the write time plus the playback stream's latency). The microphone track
// records `source` (which hears `sink`) for the whole run; the bench finds
// every beep's onset (beeps begin 2 s into the take)
//   - in the capture times the track stamped on its blocks (what it writes),
//   - in the chunk files it wrote, placed at their session seconds,
// and, as the reference, in a sample counter anchored at the first block
// (what a recorder that counts samples would write). It prints the error of
// each against the play times. Run it under scripts/test-env;
// MIC_TIMING_VERBOSE=1 also prints the error of every beep. The same run on
// `sys_out.monitor sys_out` is the control for the bench itself: the server
// reports a sink monitor's timing exactly, so what shows there is ours.

#include "Recorder/MicTrackRecorderLive.h"
#include "Foundation/NumberFormat.h"
#include "Platform/MediaSample.h"
#include "Platform/tests/MediaInspection.h"
#include "Platform/tests/TimedPlayback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace brivel;

namespace {

constexpr int rate = 48000;
constexpr double beepPeriod = 2.0;
constexpr double beepLength = 0.05;

// Plays silence with a beep every 2 s and keeps the play time of every beep.
class BeepPlayer {
public:
    explicit BeepPlayer(const std::string& sink)
        : playback(sink, "mic_timing_bench", std::chrono::milliseconds(100),
                   [this](const testing::TimedPlayback::Block& block) { write(block); }) {}

    bool connected() const { return playback.connected(); }
    void startBeeping() {
        std::lock_guard guard(mutex);
        beeping = true;
    }
    // The play times of the beeps, without those near an underflow of our own
    // stream (a starved player plays late, so its prediction does not hold).
    std::vector<Nanoseconds> playTimes(std::size_t& discarded) {
        const std::vector<Nanoseconds> underflows = playback.underflowTimes();
        std::lock_guard guard(mutex);
        std::vector<Nanoseconds> kept;
        for (Nanoseconds beep : beeps) {
            const bool nearUnderflow = std::any_of(underflows.begin(), underflows.end(), [&](Nanoseconds u) {
                return std::chrono::abs(beep - u) < nanosecondsPerSecond / 2;
            });
            if (!nearUnderflow) kept.push_back(beep);
        }
        discarded = beeps.size() - kept.size();
        return kept;
    }

private:
    // A play time is kept only when nothing delayed us between reading the
    // latency and the clock (a loaded machine does).
    void write(const testing::TimedPlayback::Block& block) {
        std::lock_guard guard(mutex);
        if (!beeping) return;
        for (std::size_t i = 0; i < block.samples.size(); ++i) {
            if (phase == 0 && block.timed) beeps.push_back(block.firstPlays + std::int64_t(i) * nanosecondsPerSecond / rate);
            if (phase < beepLength * rate) block.samples[i] = testing::beepSample(phase);
            phase = (phase + 1) % std::int64_t(beepPeriod * rate);
        }
    }

    std::mutex mutex;  // guards the fields below
    bool beeping = false;
    std::int64_t phase = 0;
    std::vector<Nanoseconds> beeps;
    testing::TimedPlayback playback;  // last member: stops calling write() before the fields go
};

// Finds beep onsets in a stream of samples, each sample with its time.
class OnsetFinder {
public:
    void add(float value, Nanoseconds time) {
        if (finder.add(value)) onsets.push_back(time - rise);
    }
    std::vector<Nanoseconds> onsets;

private:
    testing::BeepOnsetFinder finder;
    const Nanoseconds rise = finder.riseSamples * nanosecondsPerSecond / rate;
};

struct Stats {
    int matched = 0;
    double median = 0, p5 = 0, p95 = 0, worst = 0;
};

Stats compare(const std::vector<Nanoseconds>& truth, const std::vector<Nanoseconds>& found, double skipSeconds) {
    std::vector<double> errors;
    if (truth.empty()) return {};
    for (Nanoseconds t : truth) {
        if (secondsOf(t - truth.front()) < skipSeconds) continue;
        auto it = std::lower_bound(found.begin(), found.end(), t - std::chrono::milliseconds(300));
        if (it == found.end() || *it > t + std::chrono::milliseconds(300)) continue;
        errors.push_back(secondsOf(*it - t) * 1000);
        if (std::getenv("MIC_TIMING_VERBOSE")) std::printf("  beep at %7.2f s: %+7.3f ms\n", secondsOf(t - truth.front()), errors.back());
    }
    Stats s;
    s.matched = int(errors.size());
    if (errors.empty()) return s;
    std::sort(errors.begin(), errors.end());
    auto at = [&](double q) { return errors[std::size_t(q * double(errors.size() - 1))]; };
    s.median = at(0.5);
    s.p5 = at(0.05);
    s.p95 = at(0.95);
    for (double e : errors) s.worst = std::max(s.worst, std::fabs(e));
    return s;
}

void print(const char* what, const Stats& s) {
    std::printf("%-44s beeps %4d  error ms: median %+8.3f  p5 %+8.3f  p95 %+8.3f  max|e| %8.3f\n", what, s.matched,
                s.median, s.p5, s.p95, s.worst);
}

// Onsets in the decoded chunk files, each file placed at its session start.
std::vector<Nanoseconds> onsetsInFiles(const std::filesystem::path& folder, const std::vector<TrackChunk>& chunks,
                                       Nanoseconds origin) {
    OnsetFinder finder;
    for (const TrackChunk& chunk : chunks) {
        const auto media = testing::decodeMedia(folder / chunk.file);
        if (!media.opened) continue;
        const Nanoseconds base = origin + Nanoseconds(std::llround(*chunk.sessionStartSeconds * 1e9)) +
                                 Nanoseconds(std::llround(media.firstTime.value_or(0) * 1e9));
        for (std::size_t i = 0; i < media.mono.size(); ++i) {
            finder.add(media.mono[i], base + std::int64_t(i) * nanosecondsPerSecond / rate);
        }
    }
    return finder.onsets;
}

// Deviation of every value from the median of its neighbours within +-50 blocks (about 1 s).
std::string jitter(const std::vector<Nanoseconds>& values) {
    std::vector<double> deviations;
    for (std::size_t i = 50; i + 50 < values.size(); i += 5) {
        std::vector<Nanoseconds> window(values.begin() + long(i) - 50, values.begin() + long(i) + 50);
        std::nth_element(window.begin(), window.begin() + 50, window.end());
        deviations.push_back(std::fabs(secondsOf(values[i] - window[50]) * 1000));
    }
    if (deviations.empty()) return "n/a";
    std::sort(deviations.begin(), deviations.end());
    char text[128];
    std::snprintf(text, sizeof text, "median %.3f ms, p99 %.3f ms, max %.3f ms", deviations[deviations.size() / 2],
                  deviations[std::size_t(0.99 * double(deviations.size() - 1))], deviations.back());
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    const double seconds = argc > 1 ? NumberFormat::parse(argv[1]).value_or(600) : 600;
    const std::string source = argc > 2 ? argv[2] : "virt_mic";
    const std::string sink = argc > 3 ? argv[3] : "mic_feed";
    const auto folder = std::filesystem::temp_directory_path() / ("mic_timing_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    BeepPlayer player(sink);
    if (!player.connected()) {
        std::fprintf(stderr, "no PulseAudio server (run under scripts/test-env)\n");
        return 2;
    }
    std::mutex mutex;
    std::vector<TrackChunk> sealed;
    OnsetFinder stamped;
    OnsetFinder counted;
    std::optional<Nanoseconds> firstCapture;
    std::int64_t samplesSeen = 0;
    std::vector<Nanoseconds> stampMinusCount;

    MicTrackRecorderLive recorder(source);
    recorder.meterSampleHandler = [&](const MediaSample& sample) {
        const AudioBlock& block = *sample.audio;
        if (!firstCapture) firstCapture = sample.presentationTime;
        for (std::int64_t i = 0; i < block.frameCount(); ++i) {
            float v = 0;
            for (int c = 0; c < block.channels; ++c) v += block.samples[std::size_t(i * block.channels + c)];
            v /= float(block.channels);
            stamped.add(v, *sample.presentationTime + i * nanosecondsPerSecond / block.sampleRate);
            counted.add(v, *firstCapture + (samplesSeen + i) * nanosecondsPerSecond / block.sampleRate);
        }
        // The stamp against the counter: its short-term wander is the stamps' own noise.
        stampMinusCount.push_back(*sample.presentationTime - (*firstCapture + samplesSeen * nanosecondsPerSecond / block.sampleRate));
        samplesSeen += block.frameCount();
    };
    recorder.setChunkReporter([&](const TrackChunk& chunk) {
        std::lock_guard guard(mutex);
        if (chunk.lifecycle != TrackChunkLifecycle::open) sealed.push_back(chunk);
    });
    recorder.start(folder / "mic.m4a");
    // The player's own latency figures settle in its first second or two.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    player.startBeeping();
    std::printf("recording %s for %.0f s (beeps into %s every %.0f s)\n", source.c_str(), seconds, sink.c_str(), beepPeriod);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    recorder.stop({});

    std::size_t discarded = 0;
    const auto truth = player.playTimes(discarded);
    std::sort(sealed.begin(), sealed.end(), [](const TrackChunk& a, const TrackChunk& b) { return a.sequence < b.sequence; });
    const auto inFiles = onsetsInFiles(folder, sealed, *firstCapture);
    std::printf("beeps played: %zu (%zu more set aside: our player underran near them), chunks sealed: %zu, recorder warning: %s\n",
                truth.size(), discarded, sealed.size(),
                recorder.recordingWarning().value_or("none").c_str());
    const Stats s = compare(truth, stamped.onsets, 0);
    const Stats f = compare(truth, inFiles, 0);
    const Stats c = compare(truth, counted.onsets, 0);
    print("capture times stamped on the blocks", s);
    print("chunk files at their session seconds", f);
    print("reference: sample counter from 1st block", c);
    if (std::getenv("MIC_TIMING_VERBOSE")) {
        for (std::size_t i = 0; i < stampMinusCount.size() && i < 400; i += 10)
            std::printf("  block %3zu: stamp - counter %+9.3f ms\n", i, secondsOf(stampMinusCount[i]) * 1000);
    }
    std::printf("stamp noise (block stamp minus its 1 s running median): %s\n", jitter(stampMinusCount).c_str());
    if (s.worst > 0) std::printf("ratio of worst errors, counter / stamped: %.1f\n", c.worst / s.worst);
    std::filesystem::remove_all(folder);
    return s.worst <= 5.0 ? 0 : 1;
}
