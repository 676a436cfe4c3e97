// recovery_bench: crash recovery of a synthetic one-hour take (720 sealed
// 5-second chunks on each of the screen, system audio, camera and microphone
// tracks, tiny real media files) against the floor any recovery pays: probing
// every chunk file once. Goal: the whole recovery under 1 s.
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
#include <string>

namespace fs = std::filesystem;
using namespace brivel;

namespace {

constexpr int chunksPerTrack = 720;
constexpr double chunkSeconds = 5;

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

// The journal of a take killed in its 721st chunk.
RecordingJournal interruptedJournal() {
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

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::string pattern = (fs::temp_directory_path() / "recovery_bench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    const fs::path folder = root / "Brivel";
    const fs::path package = folder / "20261212-030000-b0b0b0b0.brivelproj";
    fs::create_directories(package);

    // Five seconds of media in a few kilobytes each; every chunk is a hard link to one of them.
    const fs::path video = root / "video.mp4", audio = root / "audio.m4a";
    if (!ffmpeg("-f lavfi -i color=c=gray:size=32x32:rate=1 -t 5 -c:v libx264 -pix_fmt yuv420p", video) ||
        !ffmpeg("-f lavfi -i anullsrc=r=8000:cl=mono -t 5 -c:a aac -b:a 8k", audio)) {
        std::cerr << "recovery_bench: the ffmpeg command could not make the media\n";
        return 1;
    }
    std::vector<fs::path> files;
    for (int sequence = 0; sequence < chunksPerTrack; ++sequence) {
        for (const Track& t : tracks) {
            const fs::path file = package / chunkName(t.stem, t.extension, sequence);
            fs::create_hard_link(std::string(t.extension) == ".mp4" ? video : audio, file);
            files.push_back(file);
        }
    }

    const ProjectStore store;
    const RecordingJournal journal = interruptedJournal();
    const RecoveryCoordinator coordinator(store, {}, {}, [](std::string_view) {});
    double bestProbe = 1e9, bestRecovery = 1e9;
    for (int round = 0; round < rounds; ++round) {
        // Reference: every chunk file probed once, nothing else.
        auto start = std::chrono::steady_clock::now();
        int playable = 0;
        for (const fs::path& file : files) playable += MediaDurationProbe::duration(file).has_value();
        bestProbe = std::min(bestProbe, secondsSince(start));
        if (playable != static_cast<int>(files.size())) {
            std::cerr << "recovery_bench: only " << playable << " of " << files.size() << " chunks are playable\n";
            return 1;
        }

        store.beginRecording(package, journal, std::nullopt, std::nullopt, std::nullopt);
        start = std::chrono::steady_clock::now();
        const RecoveryScanResult result = coordinator.scan(folder);
        bestRecovery = std::min(bestRecovery, secondsSince(start));
        if (result.recovered.size() != 1) {
            std::cerr << "recovery_bench: the take was not recovered\n";
            for (const RecoveryDiagnostic& d : result.diagnostics) std::cerr << RecoveryCoordinator::startupLogLine(d) << "\n";
            return 1;
        }
    }
    const ProjectManifest manifest = store.loadManifest(package);

    std::cout << "recovery of a 1-hour take (" << chunksPerTrack << " sealed chunks x 4 tracks), best of " << rounds
              << " rounds\n"
              << "  recovered duration:          " << NumberFormat::fixed(manifest.durationSeconds, 1) << " s\n"
              << "  recovery (scan and rebuild): " << NumberFormat::fixed(bestRecovery, 3) << " s\n"
              << "  reference, probing alone:    " << NumberFormat::fixed(bestProbe, 3) << " s\n"
              << "  ratio recovery / reference:  " << NumberFormat::fixed(bestRecovery / bestProbe, 2) << "\n"
              << "  goal under 1 s:              " << (bestRecovery < 1 ? "met" : "MISSED") << "\n";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
