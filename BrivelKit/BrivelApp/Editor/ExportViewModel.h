#pragma once
// The export of the open project to an MPEG-4 file: saves the edit, asks for the
// output file, runs the exporter on a worker with a copy of the edit, and publishes
// the phase (idle, exporting with its progress, done with the file, failed with the
// text to show). The export sheet draws the phase and offers cancel and close.
//
// An export outlives its editor: the editor window hands a running export to the main window,
// which shows its progress and its end wherever the user goes (the model then holds no editor
// and starts nothing more).
//
// One export at a time: start() while an export runs (or while the file is being
// chosen) does nothing, so cancel() always reaches the export on show. A failed or
// cancelled export leaves no file at the destination, and an earlier file there
// stays as it was (the exporter renames its output into place only when complete).
//
// GUI thread only; the exporter runs on a worker and reaches this object only
// through posted results.

#include "EditorViewModel.h"

#include "BrivelApp/AppCore/BackgroundJobs.h"

#include "Foundation/FailureKind.h"
#include "RenderEngine/Exporter.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace brivel {

class ExportViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the editor window for one project")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // "idle", "exporting", "done" or "failed", for QML.
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(double progress READ progress NOTIFY phaseChanged)
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY phaseChanged)
    Q_PROPERTY(QString outputPath READ outputPath NOTIFY phaseChanged)
    Q_PROPERTY(QString outputFileName READ outputFileName NOTIFY phaseChanged)
    // The name of the file being written, or written (exporting and done).
    Q_PROPERTY(QString fileName READ fileName NOTIFY phaseChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)

public:
    enum class Phase { idle, exporting, done, failed };
    Q_ENUM(Phase)


    using Answer = std::function<void(std::optional<std::filesystem::path>)>;
    // Asks the user for the output file, proposing `proposedName`; answers none when the user
    // cancelled. May answer later (a dialog) or at once.
    using SavePanelProvider = std::function<void(const QString& proposedName, Answer answer)>;
    using Now = std::function<QDateTime()>;

    // `now` is the local clock the proposed file name is read from; `onCompleted` is told of each
    // export written whole. Throws std::invalid_argument naming the empty ones among `exporter`,
    // `savePanel`, `onCompleted` and `now`.
    ExportViewModel(EditorViewModel& editor, std::shared_ptr<Exporting> exporter, SavePanelProvider savePanel,
                    std::function<void()> onCompleted, Now now, QObject* parent = nullptr);
    ~ExportViewModel() override;

    Phase phase() const { return current; }
    QString phaseName() const;
    double progress() const { return current == Phase::exporting ? fraction : 0; }
    bool isExporting() const { return current == Phase::exporting; }
    // The written file of the done phase.
    const std::optional<std::filesystem::path>& outputURL() const { return output; }
    QString outputPath() const;
    QString outputFileName() const;
    QString fileName() const;
    // "Export failed: " and the sentence of the failure's kind, in the interface language when read
    // (the exporter's own text goes to the log).
    QString failureMessage() const;
    // An export (or the choice of its file) is under way.
    bool isRunning() const { return running != nullptr || choosing; }

    Q_INVOKABLE void start();
    // Cancels the running export; the phase returns to idle once the exporter has stopped.
    Q_INVOKABLE void cancel();
    // Back to idle; a running export goes on.
    Q_INVOKABLE void dismiss();

    // "Brivel-yyyyMMdd-HHmm.mp4" in local time.
    static QString defaultExportFileName(const QDateTime& localNow);
    // The desktop's save dialog for MPEG-4 movies, opened in the videos folder (the application's
    // save panel).
    static void presentSavePanel(const QString& proposedName, Answer answer);

signals:
    void phaseChanged();

private:
    struct Run {
        std::atomic<bool> cancelled = false;
    };
    void setPhase(Phase phase, double value = 0, FailureKind kind = FailureKind::unexpected);
    void begin(std::filesystem::path url);
    void updateProgress(const std::shared_ptr<Run>& run, double value);

    QPointer<EditorViewModel> editor;  // none once the editor has closed
    std::shared_ptr<Exporting> exporter;
    SavePanelProvider savePanelProvider;
    std::function<void()> onCompleted;
    Now now;

    Phase current = Phase::idle;
    double fraction = 0;
    FailureKind failure = FailureKind::unexpected;
    std::optional<std::filesystem::path> output;
    bool choosing = false;
    std::shared_ptr<Run> running;
    // Last member: dropped first, which cancels a running export (the model never waits for it).
    BackgroundJob job;
};

}  // namespace brivel
