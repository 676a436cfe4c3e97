#pragma once
// One open project page: loads the project on a worker (edit model, playback media)
// and then makes the player, which shows the first picture; the microphone file that
// follows the edit is made in the background once that picture is on screen, published on
// the model, and made again whenever the microphone's media edits change (a voice-over
// added or removed). Only the latest of those results is published; an earlier one that ends
// later is dropped. The model says meanwhile that the file is being made, and afterwards
// whether it could be (a failure keeps the previous file for the waveform, but it no
// longer follows the edit).
// Shows a failure with its reason; on leaving saves and stops the player.
//
// Leaving never loses an edit silently: when the last save fails, the page stays
// and offers to try again or to leave without saving (leaveSaveFailed).
//
// GUI thread only.

#include "AudioOutput.h"
#include "EditorViewModel.h"
#include "PlayerController.h"

#include "BrivelApp/AppCore/BackgroundJobs.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivel {

class EditorScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window for one project")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString message READ message NOTIFY phaseChanged)

public:
    enum class Phase { loading, ready, failed, leaveSaveFailed, left };
    Q_ENUM(Phase)

    // Makes the microphone file that follows the edit; blocks, so it runs on a worker. None when
    // the project has no microphone. `isCancelled` turns true once the answer is not wanted;
    // it may then throw. The default makes it in the package's "derived" folder.
    using MicrophoneDeriving = std::function<std::optional<std::filesystem::path>(
        const std::filesystem::path& projectURL, const ProjectManifest& manifest,
        const std::vector<TrackMediaEdit>& trackEdits, const std::vector<EditSegment>& segments,
        const std::function<bool()>& isCancelled)>;

    // `playback`: what the project's media, pictures and sound are made with.
    EditorScreenModel(std::filesystem::path projectURL, std::shared_ptr<Playback> playback, AudioOutputFactory audioOutputs,
                      MicrophoneDeriving deriving = {}, QObject* parent = nullptr);
    ~EditorScreenModel() override;

    // Starts the load once; a second call, or one after a failure, does nothing.
    void load();
    Phase phase() const { return current; }
    QString message() const { return text; }
    EditorViewModel* viewModel() const { return model.get(); }
    PlayerController* player() const { return controller.get(); }

    // Saves and stops the player; true when the page may go. A failed save keeps everything
    // and turns the page to leaveSaveFailed.
    Q_INVOKABLE bool leave();
    Q_INVOKABLE bool retryLeave() { return leave(); }
    // Stops the player and lets the page go with the unsaved edit dropped.
    Q_INVOKABLE void leaveWithoutSaving();
    // After a failed save on leaving: the page stays, back to the editor.
    Q_INVOKABLE void stay();

signals:
    void phaseChanged();
    // The page may go now (after leave() or leaveWithoutSaving()).
    void left();

private:
    void setPhase(Phase phase, QString message = {});
    void deriveMicrophone();
    void makeMicrophone(std::uint64_t generation, const ProjectManifest& manifest,
                        const std::vector<TrackMediaEdit>& edits, const std::vector<EditSegment>& segments);
    void editChanged();

    std::filesystem::path projectURL;
    std::shared_ptr<Playback> playback;
    AudioOutputFactory audioOutputs;
    MicrophoneDeriving microphoneDeriving;
    Phase current = Phase::loading;
    QString text;
    bool started = false;
    std::unique_ptr<EditorViewModel> model;
    std::unique_ptr<PlayerController> controller;
    // The file name of the edit the latest derivation was started for, and its number.
    std::optional<std::string> microphoneDerivedFor;
    std::uint64_t microphoneGeneration = 0;
    // The first derivation, waiting for the first picture to be on screen.
    QMetaObject::Connection microphoneWaits;
    // Last members: dropped first, so their work is cancelled before anything it reports to goes.
    BackgroundJob loading;
    BackgroundJob deriving;
};

}  // namespace brivel
