#pragma once
// Projects whose screen is counter frames (test::counterOf reads their numbers back), for the tests
// that play, show or export a recording, and a player over such a project.

#include "BrivelApp/Editor/AudioOutputNull.h"
#include "BrivelApp/Editor/EditorViewModel.h"
#include "BrivelApp/Editor/PlayerController.h"
#include "BrivelApp/Editor/ScreenPlaybackAssetBuilder.h"
#include "Foundation/IdGenerator.h"
#include "Project/ProjectStore.h"
#include "RenderEngine/tests/TestMedia.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brivel::test {

// Writes a project at `package` whose screen is `seconds` of counter frames at 30 fps (0, 1, 2 ...)
// in `chunks` sealed chunks of equal length; the manifest names a microphone when `microphone`
// holds (the test writes its file). Returns the manifest.
inline ProjectManifest writeCounterProject(const std::filesystem::path& package, int seconds, int width, int height,
                                           int chunks = 1, bool microphone = false) {
    ProjectManifest manifest = ProjectManifest::standard(seconds, width, height, 30, false, microphone, false,
                                                         "2026-01-01T00:00:00Z", std::nullopt, std::nullopt,
                                                         std::nullopt, std::nullopt, {}, RecordingMode::screen,
                                                         std::nullopt);
    const int frames = seconds * 30 / chunks;
    const double length = double(seconds) / chunks;
    std::vector<MediaChunkDescriptor> written;
    for (int i = 0; i < chunks; ++i) {
        const std::string name = "media/screen-" + std::to_string(i) + ".mp4";
        writeCounterFile(package / name, i * frames, frames, width, height);
        written.push_back({name, i, i * length, (i + 1) * length, length, MediaChunkState::sealed});
    }
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{{MediaTrackRole::screen, written}};
    ProjectStore().create(package, manifest, std::nullopt, std::nullopt, std::nullopt);
    return manifest;
}

// A player of the editor's recording at `package`; silent unless given other outputs.
inline std::unique_ptr<PlayerController> playerOver(
    EditorViewModel& editor, const std::filesystem::path& package,
    AudioOutputFactory outputs = [] { return std::make_unique<AudioOutputNull>(); }, int outputWidth = 0,
    int outputHeight = 0) {
    IdGeneratorLive ids;
    return std::make_unique<PlayerController>(
        editor, ScreenPlaybackAssetBuilder::sources(package, editor.manifest(), editor.state(), ids),
        std::move(outputs), outputWidth, outputHeight);
}

}  // namespace brivel::test
