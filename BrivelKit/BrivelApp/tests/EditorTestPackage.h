#pragma once
// A project package in a temporary folder for the editor tests: project.json and
// edit.json written through the store, optional cursor.json, removed afterwards.

#include "Project/ProjectStore.h"

#include <QTemporaryDir>

#include <filesystem>
#include <optional>
#include <string>

namespace brivel::test {

class EditorTestPackage {
public:
    explicit EditorTestPackage(double duration = 60, std::optional<CursorTimeline> cursor = std::nullopt)
        : package(std::filesystem::path(folder.path().toStdString()) / "take.brivelproj") {
        manifest = ProjectManifest::standard(duration, 1920, 1080, 30, false, true, cursor.has_value(),
                                             "2026-01-01T00:00:00Z", std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt, {}, RecordingMode::screen, std::nullopt);
        ProjectStore store;
        store.create(package, manifest, std::nullopt, std::nullopt, std::nullopt);
        if (cursor) store.saveCursorTimeline(*cursor, package);
    }
    const std::filesystem::path& path() const { return package; }
    ProjectManifest manifest;

private:
    QTemporaryDir folder;
    std::filesystem::path package;
};

}  // namespace brivel::test
