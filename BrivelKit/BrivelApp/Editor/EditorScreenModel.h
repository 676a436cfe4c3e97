#pragma once
// One open project page: loads the project on a worker (edit model, playback media)
// and then makes the player, which shows the first picture; the microphone file that
// follows the edit is made afterwards in the background and published on the model.
// Shows a failure with its reason; on leaving saves and stops the player.
//
// Leaving never loses an edit silently: when the last save fails, the page stays
// and offers to try again or to leave without saving (leaveSaveFailed).
//
// GUI thread only.

#include "AudioOutput.h"
#include "EditorViewModel.h"
#include "PlayerController.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <filesystem>
#include <memory>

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

    EditorScreenModel(std::filesystem::path projectURL, AudioOutputFactory audioOutputs, QObject* parent = nullptr);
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

signals:
    void phaseChanged();
    // The page may go now (after leave() or leaveWithoutSaving()).
    void left();

private:
    void setPhase(Phase phase, QString message = {});
    void deriveMicrophone();

    std::filesystem::path projectURL;
    AudioOutputFactory audioOutputs;
    Phase current = Phase::loading;
    QString text;
    bool started = false;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<EditorViewModel> model;
    std::unique_ptr<PlayerController> controller;
};

}  // namespace brivel
