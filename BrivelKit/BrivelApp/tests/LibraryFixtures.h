#pragma once
// Recordings folders for the library tests: packages written through the project store, with the
// journal state, title and duration each case needs.

#include "Project/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include <optional>
#include <string>

namespace brivel::test {

struct PackageSpec {
    QString name = {};                             // file name, with the extension
    std::optional<std::string> displayName = {};   // absent: never renamed
    double duration = 12;
    std::optional<ProjectLifecycle> lifecycle = ProjectLifecycle::finalized;  // none: no journal
    bool manifest = true;
};

inline QString makePackage(const QString& folder, const PackageSpec& spec) {
    const QString path = QDir(folder).filePath(spec.name);
    QDir().mkpath(path);
    const ProjectStore store;
    if (spec.manifest) {
        ProjectManifest manifest = ProjectManifest::standard(spec.duration, 1280, 720, 30, false, false, false,
                                                             "2024-03-05T13:15:00Z", std::nullopt, std::nullopt,
                                                             std::nullopt, std::nullopt, {}, RecordingMode::screen,
                                                             std::nullopt);
        manifest.displayName = spec.displayName;
        store.saveManifest(manifest, path.toStdString());
    }
    if (spec.lifecycle) {
        RecordingJournal journal = RecordingJournal::initial(Dimensions{1280, 720}, 30, false, false, false,
                                                             RecordingMode::screen, std::nullopt, "ID",
                                                             "2024-03-05T13:15:00Z");
        journal.lifecycle = *spec.lifecycle;
        store.updateRecordingJournal(journal, path.toStdString());
    }
    return path;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short H.264 screen video of the given size, made by the ffmpeg command.
inline bool writeScreenVideo(const QString& file, int width, int height) {
    const QString command = QStringLiteral("ffmpeg -v error -y -f lavfi -i testsrc2=size=%1x%2:rate=30:duration=1 "
                                           "-c:v libx264 -pix_fmt yuv420p '%3'")
                                .arg(width).arg(height).arg(file);
    return std::system(command.toUtf8().constData()) == 0;
}

}  // namespace brivel::test
