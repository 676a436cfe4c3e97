#pragma once
// The services an editor window and an editor page are made with, none of them live: for the
// tests of the editor's models and pages.

#include "BrivelApp/Editor/AudioOutputNull.h"
#include "BrivelApp/Editor/EditorPageServices.h"
#include "BrivelApp/Editor/EditorWindowModel.h"
#include "Playback/PlaybackLive.h"
#include "RenderEngine/Exporter.h"
#include "Transcription/TranscriptionEngine.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace brivel::test {

// Never asked: the tests only publish saved transcripts.
class UnusedEngine final : public TranscriptionEngine {
public:
    Transcript transcribe(const std::filesystem::path&, const std::string&, const Progress&,
                          std::stop_token) override {
        throw SpeechRecognitionFailure("not in these tests");
    }
};

// An exporter that is never started, the speech engine above, a save panel the user cancels, a
// fixed local clock (2026-03-07 09:05) and a finished export noticed by nobody.
inline EditorWindowModel::Services quietWindowServices() {
    EditorWindowModel::Services services;
    services.exporter = std::make_shared<Exporter>();
    services.speechEngine = std::make_shared<UnusedEngine>();
    services.savePanel = [](const QString&, ExportViewModel::Answer answer) { answer(std::nullopt); };
    services.now = [] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5)); };
    services.onExportCompleted = [] {};
    return services;
}

// The editor pages' services: the live playback engine, no sound, and `windowServices` for each
// editor window.
inline std::unique_ptr<EditorPageServices> silentEditorPages(
    std::function<EditorWindowModel::Services()> windowServices = quietWindowServices) {
    return std::make_unique<EditorPageServices>(EditorPageServices::Dependencies{
        std::make_shared<PlaybackLive>(), [] { return std::make_unique<AudioOutputNull>(); }, std::move(windowServices)});
}

}  // namespace brivel::test
