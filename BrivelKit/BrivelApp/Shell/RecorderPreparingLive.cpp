/*
 * Adapts the recorder view model's filesystem paths to file URLs: only local-file URLs are passed
 * on, and answers come back as file URLs. Once the weak pointer is null, preparing does nothing
 * and both queries give nullopt.
 */
#include "RecorderPreparingLive.h"

namespace brivel {
namespace {

std::filesystem::path packagePath(const QUrl& project) { return project.toLocalFile().toStdString(); }

QUrl packageURL(const std::filesystem::path& project) { return QUrl::fromLocalFile(QString::fromStdString(project.string())); }

}  // namespace

void RecorderPreparingLive::prepareToAppendClip(const QUrl& project) {
    // A non-local URL is ignored, so appendTargetProjectURL keeps its old answer and
    // MainWindowModel does not navigate.
    if (recorder && project.isLocalFile()) recorder->prepareToAppendClip(packagePath(project));
}

std::optional<QUrl> RecorderPreparingLive::appendTargetProjectURL() const {
    if (!recorder) return std::nullopt;
    const auto target = recorder->appendTargetProjectURL();
    return target ? std::optional<QUrl>(packageURL(*target)) : std::nullopt;
}

void RecorderPreparingLive::prepareToReplaceTake(const QUrl& project, TimeRange sourceRange, bool videoOnly,
                                                 double editedStart) {
    if (recorder && project.isLocalFile())
        recorder->prepareToReplaceTake(packagePath(project), sourceRange, videoOnly, editedStart);
}

std::optional<ReplaceTakePreparation> RecorderPreparingLive::replaceTakePreparation() const {
    if (!recorder) return std::nullopt;
    const auto preparation = recorder->replaceTakePreparation();
    if (!preparation) return std::nullopt;
    // The URL is rebuilt from the stored path, so it equals the caller's URL only when the path
    // round trip reproduces it exactly.
    return ReplaceTakePreparation{packageURL(preparation->projectURL), preparation->sourceRange, preparation->videoOnly,
                                  preparation->editedStart};
}

}  // namespace brivel
