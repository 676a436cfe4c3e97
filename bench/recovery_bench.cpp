// recovery_bench: crash recovery of a synthetic one-hour take (720 sealed
// 5-second chunks on each of the screen, system audio, camera and microphone
// tracks, tiny real media files) against the floor any recovery pays: probing
// every chunk file once. Goal: the whole recovery under 1 s.
//
// Then the same recovery of takes of 10,000, 100,000 and 200,000 chunks (a
// quarter on each track), each against the probing of its own files: the time
// per chunk must stay flat, a recovery linear in the chunks.
//
// Usage: recovery_bench [ROUNDS]   (needs the ffmpeg command to make the media)

#include "Project/MediaDurationProbe.h"
#include "Project/ProjectStore.h"
#include "Project/RecoveryCoordinator.h"

#include "Foundation/NumberFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace brivel;

namespace {

constexpr int hourChunksPerTrack = 720;

bool ffmpeg(const std::string& arguments, const fs::path& output) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + output.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string chunkName(const char* stem, const char* extension, int sequence) {
    if (sequence == 0) return std::string(stem) + extension;
    char name[64];
    std::snprintf(name, sizeof name, "%s-chunk-%04d%s", stem, sequence, extension);
    return name;
}

struct Track {
    RecordingTrack track;
    const char* stem;
    const char* extension;
};
const Track tracks[] = {{RecordingTrack::screen, "screen", ".mp4"},
                        {RecordingTrack::systemAudio, "system-audio", ".m4a"},
                        {RecordingTrack::camera, "camera", ".mp4"},
                        {RecordingTrack::microphone, "mic", ".m4a"}};

// The journal of a take killed in its chunk after `chunksPerTrack`.
RecordingJournal interruptedJournal(int chunksPerTrack, double chunkSeconds) {
    RecordingJournal journal = RecordingJournal::initial({1280, 720}, 30, true, true, true, RecordingMode::screen,
                                                         std::nullopt, "B0B0B0B0-0000-4000-8000-000000000000",
                                                         "2026-12-12T03:00:00Z");
    journal.chunks.clear();
    journal.sessionStartHostTime = 1000;
    journal.screenStartHostTime = 1000;
    journal.cameraStartHostTime = 1000.2;
    journal.micStartHostTime = 999.9;
    for (int sequence = 0; sequence <= chunksPerTrack; ++sequence) {
        for (const Track& t : tracks) {
            TrackChunk chunk;
            chunk.track = t.track;
            chunk.file = chunkName(t.stem, t.extension, sequence);
            chunk.sequence = sequence;
            if (sequence < chunksPerTrack) {
                chunk.lifecycle = TrackChunkLifecycle::finalized;
                chunk.sessionStartSeconds = sequence * chunkSeconds;
                chunk.sessionEndSeconds = (sequence + 1) * chunkSeconds;
                chunk.byteCount = 2000;
            }
            journal.chunks.push_back(chunk);
        }
    }
    return journal;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Timing {
    double recovery = 1e9;  // best scan and rebuild
    double probing = 1e9;   // best probing of every chunk file once
    double duration = 0;    // of the recovered take
};

// Recovers a take of `chunksPerTrack` chunks of `chunkSeconds` on each track from
// `rounds` fresh journals under `root`, every chunk a hard link to `video` or
// `audio` (media of that length).
std::optional<Timing> timeRecovery(const fs::path& root, int chunksPerTrack, double chunkSeconds, int rounds,
                                   const fs::path& video, const fs::path& audio) {
    const fs::path folder = root / ("take-" + std::to_string(chunksPerTrack));
    const fs::path package = folder / "20261212-030000-b0b0b0b0.brivelproj";
    fs::create_directories(package);
    // One copy of the media per track: a file takes only so many links.
    std::vector<fs::path> sources;
    for (const Track& t : tracks) {
        sources.push_back(folder / (std::string(t.stem) + t.extension));
        fs::copy_file(std::string(t.extension) == ".mp4" ? video : audio, sources.back());
    }
    std::vector<fs::path> files;
    for (int sequence = 0; sequence < chunksPerTrack; ++sequence) {
        for (std::size_t track = 0; track < std::size(tracks); ++track) {
            const fs::path file = package / chunkName(tracks[track].stem, tracks[track].extension, sequence);
            fs::create_hard_link(sources[track], file);
            files.push_back(file);
        }
    }

    const ProjectStore store;
    const RecordingJournal journal = interruptedJournal(chunksPerTrack, chunkSeconds);
    const RecoveryCoordinator coordinator(store, {}, {}, [](std::string_view) {});
    Timing timing;
    for (int round = 0; round < rounds; ++round) {
        // Reference: every chunk file probed once, nothing else.
        auto start = std::chrono::steady_clock::now();
        int playable = 0;
        for (const fs::path& file : files) playable += MediaDurationProbe::duration(file).has_value();
        timing.probing = std::min(timing.probing, secondsSince(start));
        if (playable != static_cast<int>(files.size())) {
            std::cerr << "recovery_bench: only " << playable << " of " << files.size() << " chunks are playable\n";
            return std::nullopt;
        }

        store.beginRecording(package, journal, std::nullopt, std::nullopt, std::nullopt);
        start = std::chrono::steady_clock::now();
        const RecoveryScanResult result = coordinator.scan(folder);
        timing.recovery = std::min(timing.recovery, secondsSince(start));
        if (result.recovered.size() != 1) {
            std::cerr << "recovery_bench: the take was not recovered\n";
            for (const RecoveryDiagnostic& d : result.diagnostics) std::cerr << RecoveryCoordinator::startupLogLine(d) << "\n";
            return std::nullopt;
        }
    }
    timing.duration = store.loadManifest(package).durationSeconds;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::string pattern = (fs::temp_directory_path() / "recovery_bench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;

    // Five seconds of media in a few kilobytes each; every chunk is a hard link to one of them.
    const fs::path video = root / "video.mp4", audio = root / "audio.m4a";
    if (!ffmpeg("-f lavfi -i color=c=gray:size=32x32:rate=1 -t 5 -c:v libx264 -pix_fmt yuv420p", video) ||
        !ffmpeg("-f lavfi -i anullsrc=r=8000:cl=mono -t 5 -c:a aac -b:a 8k", audio)) {
        std::cerr << "recovery_bench: the ffmpeg command could not make the media\n";
        return 1;
    }

    const std::optional<Timing> hour = timeRecovery(root, hourChunksPerTrack, 5, rounds, video, audio);
    if (!hour) return 1;
    std::cout << "recovery of a 1-hour take (" << hourChunksPerTrack << " sealed chunks x 4 tracks), best of " << rounds
              << " rounds\n"
              << "  recovered duration:          " << NumberFormat::fixed(hour->duration, 1) << " s\n"
              << "  recovery (scan and rebuild): " << NumberFormat::fixed(hour->recovery, 3) << " s\n"
              << "  reference, probing alone:    " << NumberFormat::fixed(hour->probing, 3) << " s\n"
              << "  ratio recovery / reference:  " << NumberFormat::fixed(hour->recovery / hour->probing, 2) << "\n"
              << "  goal under 1 s:              " << (hour->recovery < 1 ? "met" : "MISSED") << "\n";

    // Half-second chunks keep the longest of these takes (50,000 chunks a track) within twelve hours.
    const fs::path shortVideo = root / "short.mp4", shortAudio = root / "short.m4a";
    if (!ffmpeg("-f lavfi -i color=c=gray:size=32x32:rate=2 -t 0.5 -c:v libx264 -pix_fmt yuv420p", shortVideo) ||
        !ffmpeg("-f lavfi -i anullsrc=r=8000:cl=mono -t 0.5 -c:a aac -b:a 8k", shortAudio)) {
        std::cerr << "recovery_bench: the ffmpeg command could not make the media\n";
        return 1;
    }
    std::cout << "recovery against chunk count (best of 1 round each; linear: the time per chunk stays flat)\n"
              << "  chunks   recovery s   probing s   us/chunk   ratio to probing   per chunk vs 10,000\n";
    double firstPerChunk = 0;
    for (const int chunks : {10'000, 100'000, 200'000}) {
        const std::optional<Timing> timing = timeRecovery(root, chunks / 4, 0.5, 1, shortVideo, shortAudio);
        if (!timing) return 1;
        const double perChunk = timing->recovery / chunks;
        if (firstPerChunk == 0) firstPerChunk = perChunk;
        std::cout << "  " << chunks << "   " << NumberFormat::fixed(timing->recovery, 3) << "   "
                  << NumberFormat::fixed(timing->probing, 3) << "   " << NumberFormat::fixed(perChunk * 1e6, 1) << "   "
                  << NumberFormat::fixed(timing->recovery / timing->probing, 2) << "   "
                  << NumberFormat::fixed(perChunk / firstPerChunk, 2) << "\n";
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
