#pragma once
// The transcript of the open project: the saved transcript.json when there is one,
// otherwise a run of the speech engine over the project's microphone, moved onto
// session time and saved. Every transcript published here is on session time
// (timebase "session"), shifted by one lead-in rule for the project's microphone
// (MicTimebase::transcriptLeadIn, the rule playback and export follow): a chunked
// microphone is laid on session time already, a single file is moved by the
// manifest's host-time lead-in.
//
// What is transcribed is what the edit plays: the microphone file the window prepares,
// voice-overs and silenced ranges included. While that file is still being made a run
// waits for it (running at 0); when it cannot be made the run fails rather than hear
// the recording without its edits.
//
// Disk and the engine run on a worker; results are posted back and dropped when a
// later operation (restart, reload, cancel) has superseded them. A run that was
// cancelled publishes nothing and writes nothing, even when its engine had already
// finished: the cancellation is checked under the store's transcript lock just
// before the save, and a restart's delete is ordered after it.
//
// GUI thread only.

#include "MicrophoneFileState.h"

#include "EditModel/ProjectManifest.h"
#include "EditModel/Transcript.h"
#include "Project/ProjectStore.h"
#include "Transcription/TranscriptionEngine.h"

#include "Foundation/FailureKind.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace brivel {

class TranscriptionViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the editor window for one project")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // "idle", "running", "done" or "failed", for QML.
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(double progress READ progress NOTIFY phaseChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)
    Q_PROPERTY(bool hasMicTrack READ hasMicTrack CONSTANT)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY phaseChanged)

public:
    enum class Phase { idle, running, done, failed };
    Q_ENUM(Phase)

    // Why the last run failed, told in the interface language when it is read: no microphone
    // audio, or the engine's failure (a text of ours by its case, or the library's own detail
    // inside a sentence of ours).
    struct Failure {
        bool noMicrophone = false;
        QString detailKey;  // the engine's failure by its case; empty for another failure
        FailureKind kind = FailureKind::unexpected;  // what went wrong, told after the case's sentence
        static Failure of(const std::exception& error);
        QString text() const;
    };

    // Runs `work` off the GUI thread (a detached thread by default; tests may run it inline).
    using Worker = std::function<void(std::function<void()> work)>;

    TranscriptionViewModel(std::filesystem::path projectURL, ProjectManifest manifest, ProjectStore store,
                           std::shared_ptr<TranscriptionEngine> engine, std::string locale,
                           std::optional<std::filesystem::path> microphoneURL, Worker worker = {},
                           QObject* parent = nullptr);
    ~TranscriptionViewModel() override;

    Phase phase() const { return current; }
    QString phaseName() const;
    // The fraction reported while running; 0 otherwise.
    double progress() const { return current == Phase::running ? fraction : 0; }
    QString failureMessage() const { return current == Phase::failed ? failure.text() : QString(); }
    // The transcript of the done phase.
    const std::optional<Transcript>& transcript() const { return result; }
    bool hasMicTrack() const;
    // A start, restart or reload is on its way (reading the saved file or transcribing).
    bool isBusy() const { return pending != nullptr || current == Phase::running; }

    // The microphone file the window prepares and where it stands (it may arrive after the
    // model was made). A run waiting for it goes on once it is made or could not be.
    void setMicrophone(std::optional<std::filesystem::path> url, MicrophoneFileState state);

    // From idle only: publishes the saved transcript, or transcribes the microphone.
    Q_INVOKABLE void start();
    // Stops a running transcription; it publishes and writes nothing, and the phase returns to idle.
    Q_INVOKABLE void cancel();
    // Cancels a run, deletes the saved transcript and starts again.
    Q_INVOKABLE void restartWithFreshTranscript();
    // Publishes the saved transcript again when it can be read (it was changed elsewhere).
    Q_INVOKABLE void reloadSavedTranscript();

    // The lead-in that moves a transcript of this project's microphone onto session time.
    static double leadIn(const ProjectManifest& manifest);
    // A transcript read from disk, on session time; `migrated` tells that it was shifted now.
    static Transcript loadedOrMigrated(Transcript transcript, const ProjectManifest& manifest, bool& migrated);

signals:
    void phaseChanged();
    // A new transcript was published (done).
    void transcriptChanged();

private:
    struct Operation;
    void setPhase(Phase phase, double fraction = 0);
    void setPhase(Phase phase, double fraction, Failure failure);
    void publishDone(Transcript transcript);
    std::shared_ptr<Operation> begin();
    void stopRunning();
    // Runs `apply` on the GUI thread while the model is there and still wants `operation`'s results.
    static void post(QPointer<TranscriptionViewModel> self, std::shared_ptr<Operation> operation,
                     std::function<void(TranscriptionViewModel&)> apply);
    void launchStart(bool deleteFirst);
    // A transcript has to be made: at once, or when the microphone file is.
    void transcribeWhenMicrophoneIsMade();
    void launchTranscription();

    std::filesystem::path projectURL;
    ProjectManifest manifest;
    ProjectStore store;
    std::shared_ptr<TranscriptionEngine> engine;
    std::string locale;
    std::optional<std::filesystem::path> microphoneURL;
    MicrophoneFileState microphoneState = MicrophoneFileState::ready;
    Worker worker;

    Phase current = Phase::idle;
    double fraction = 0;
    Failure failure;
    std::optional<Transcript> result;
    std::shared_ptr<Operation> pending;  // the operation whose results are still wanted
    bool awaitingMicrophone = false;     // pending waits for the microphone file to be made
    // Orders a cancelled run's last look at its stop flag and save before a restart's delete.
    std::shared_ptr<std::mutex> writeOrder = std::make_shared<std::mutex>();
};

}  // namespace brivel
