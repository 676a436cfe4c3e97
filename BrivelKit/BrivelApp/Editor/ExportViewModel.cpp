/*
 * Runs one export of the edit at a time. start saves the edit and asks the save panel for a
 * destination named after the local clock; begin then renders the edit into that file on a
 * background job. The job posts its progress and outcome to the GUI thread. Each post is applied
 * only while the shared Run it carries is still the model's running one, so reports from an
 * earlier run are dropped. The phase (idle, exporting, done, failed) with its fraction and failure
 * kind is the state the sheet reads, and cancel only raises the Run's flag, which the exporter
 * polls.
 */
#include "ExportViewModel.h"

#include "GuiThread.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/FailureMessage.h"
#include "BrivelApp/AppCore/FileDialogs.h"
#include "BrivelApp/AppCore/Wired.h"
#include "Foundation/FileLog.h"
#include "RenderEngine/RenderError.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QWindow>

namespace brivel {

ExportViewModel::ExportViewModel(EditorViewModel& editorModel, std::shared_ptr<Exporting> exporting,
                                 SavePanelProvider savePanel, std::function<void()> completed, Now clock,
                                 QObject* parent)
    : QObject(parent),
      editor(&editorModel),
      exporter(std::move(exporting)),
      savePanelProvider(std::move(savePanel)),
      onCompleted(std::move(completed)),
      now(std::move(clock)) {
    // Checks each required collaborator and reports by name those left empty, at construction
    // rather than at the first export.
    requireWired("ExportViewModel", unsetFields({{"exporter", bool(exporter)},
                                                 {"savePanel", bool(savePanelProvider)},
                                                 {"onCompleted", bool(onCompleted)},
                                                 {"now", bool(now)}}));
}

// A running export is asked to stop (its job goes with the model) and leaves no file; the editor
// window hands a running export to the main window instead of dropping it.
ExportViewModel::~ExportViewModel() = default;

QString ExportViewModel::outputPath() const {
    // The path is reported only once the export is done, so the sheet never offers a file that is
    // still being written.
    return output && current == Phase::done ? QString::fromStdString(output->string()) : QString();
}

QString ExportViewModel::outputFileName() const {
    return output && current == Phase::done ? QString::fromStdString(output->filename().string()) : QString();
}

QString ExportViewModel::fileName() const {
    // Unlike outputFileName, this also names the file while the export is writing it.
    const bool named = output && (current == Phase::exporting || current == Phase::done);
    return named ? QString::fromStdString(output->filename().string()) : QString();
}

QString ExportViewModel::phaseName() const {
    switch (current) {
    case Phase::idle: return QStringLiteral("idle");
    case Phase::exporting: return QStringLiteral("exporting");
    case Phase::done: return QStringLiteral("done");
    case Phase::failed: return QStringLiteral("failed");
    }
    return {};
}

void ExportViewModel::setPhase(Phase phase, double value, FailureKind kind) {
    current = phase;
    fraction = value;
    failure = kind;
    emit phaseChanged();
}

QString ExportViewModel::failureMessage() const {
    return current == Phase::failed
               ? BrivelL10n::format(QStringLiteral("export.failed"), {FailureMessage::reason(failure)})
               : QString();
}

QString ExportViewModel::defaultExportFileName(const QDateTime& localNow) {
    // The C locale keeps the digits and format independent of the user's locale; a local time of
    // 14:05 gives a name ending in "-1405.mp4".
    return QStringLiteral("Brivel-") + QLocale::c().toString(localNow, QStringLiteral("yyyyMMdd-HHmm")) +
           QStringLiteral(".mp4");
}

void ExportViewModel::presentSavePanel(const QString& proposedName, Answer answer) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Falls back to the home folder when the platform reports no Movies folder or that folder does
    // not exist.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    auto* dialog = new QFileDialog(nullptr, QString(), QDir(folder).filePath(proposedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("MPEG-4 (*.mp4)"));
    dialog->setDefaultSuffix(QStringLiteral("mp4"));
    FileDialogs::present(dialog, [answer](const QString& file) {
        // An empty answer from the dialog means the user cancelled it.
        if (file.isEmpty()) return answer(std::nullopt);
        QString path = file;
        // A name without the mp4 suffix gets ".mp4" appended, so "clip" becomes "clip.mp4" and
        // "clip.mov" becomes "clip.mov.mp4".
        if (QFileInfo(path).suffix().compare(QStringLiteral("mp4"), Qt::CaseInsensitive) != 0)
            path += QStringLiteral(".mp4");
        answer(std::filesystem::path(path.toStdString()));
    });
}

void ExportViewModel::start() {
    // One export at a time: a second start while one runs would leave the first out of
    // reach of cancel() and let it overwrite what the sheet shows.
    if (isRunning() || !editor) return;

    // The export renders the edit in memory; saving it here only keeps the file current.
    editor->autosave([editor = editor](bool) {
        // The export does not wait for this save; a failed save is only logged.
        if (editor && editor->saveFailing())
            FileLog::log("ExportViewModel.start: saveIfNeeded failed: " + editor->saveFailureMessage().toStdString());
    });

    // choosing stays true while the save panel is open, and the panel's answer clears it.
    choosing = true;
    QPointer<ExportViewModel> self(this);
    savePanelProvider(defaultExportFileName(now()), [self](std::optional<std::filesystem::path> url) {
        // The model may already be gone when the dialog answers.
        if (!self) return;
        self->choosing = false;
        if (!url) return;  // the user cancelled: the phase stays as it was
        self->begin(std::move(*url));
    });
}

void ExportViewModel::begin(std::filesystem::path url) {
    // The guard is repeated here for a run that is already in progress when the destination
    // arrives.
    if (running || !editor) return;
    const ExportRequest request{editor->projectURL(), editor->state(), editor->manifest(), url};
    output = url;
    setPhase(Phase::exporting, 0);
    auto run = std::make_shared<Run>();
    running = run;
    QPointer<ExportViewModel> self(this);
    // The job holds its own shared pointer to the exporter, so the exporter outlives the model for
    // as long as the job runs.
    job = BackgroundJobs::start([self, run, request, exporting = exporter](std::stop_token stop) {
        auto post = [&](std::function<void(ExportViewModel&)> apply) {
            GuiThread::post(
                [self, run, apply = std::move(apply)] {
                    // A post to a destroyed model, or from a run that is no longer the model's
                    // running one, is dropped.
                    if (self && self->running == run) apply(*self);
                });
        };
        enum class Outcome { done, cancelled, failed } outcome = Outcome::done;
        FailureKind kind = FailureKind::unexpected;
        try {
            exporting->exportVideo(
                request,
                [&post, run](double value) {
                    post([run, value](ExportViewModel& model) { model.updateProgress(run, value); });
                },
                [run, stop] { return run->cancelled.load() || stop.stop_requested(); });
            // An exporter that returns normally after the stop request still counts as cancelled,
            // so a partial file is never reported as done.
            if (run->cancelled.load() || stop.stop_requested()) outcome = Outcome::cancelled;
        } catch (const RenderCancelled&) {
            outcome = Outcome::cancelled;
        } catch (const std::exception& error) {
            outcome = Outcome::failed;
            kind = FailureMessage::kindOf(error);
            FileLog::log("ExportViewModel.start: export failed (" + std::string(FailureKinds::name(kind)) +
                         "): " + error.what());
        }
        post([outcome, kind, url = request.outputURL](ExportViewModel& model) {
            // Clearing running first lets a new start proceed and drops any progress post from
            // this run still in the queue.
            model.running.reset();
            switch (outcome) {
            case Outcome::done:
                model.output = url;
                model.setPhase(Phase::done);
                // onCompleted runs only on success, after the phase is done, so outputPath already
                // answers with the file.
                model.onCompleted();
                break;
            case Outcome::cancelled:
                // A cancelled export returns to idle rather than failed, so the sheet shows no
                // error.
                model.setPhase(Phase::idle);
                break;
            case Outcome::failed:
                model.setPhase(Phase::failed, 0, kind);
                break;
            }
        });
    });
}

void ExportViewModel::updateProgress(const std::shared_ptr<Run>& run, double value) {
    // A report that arrives after the end (or after a dismissal) does not bring the sheet back.
    if (running != run || current != Phase::exporting) return;
    setPhase(Phase::exporting, value);
}

void ExportViewModel::cancel() {
    // This only raises the flag; the phase changes when the job's final post arrives.
    if (running) running->cancelled.store(true);
}

void ExportViewModel::dismiss() {
    // Returns a done or failed sheet to idle. Dismissing during an export also sets idle, after
    // which updateProgress ignores that run's progress reports.
    if (current != Phase::idle) setPhase(Phase::idle);
}

}  // namespace brivel
