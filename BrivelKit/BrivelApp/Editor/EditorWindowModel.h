#pragma once
// The open editor window of one project: owns the export and transcription models and
// the microphone sample reader for as long as the window lives, keeps the view state the
// rail, panels, preview, transport bar and timeline share, and keeps playback and the top
// bar in step with the edit:
//  - the privacy tool and the editor's privacy editor open and close together;
//  - after a segment edit the playhead stays on the same moment of the recording;
//  - an export that starts pauses playback;
//  - the edit is saved every 2 s (on the editor's worker) while the window is shown;
//  - an export still running when the window goes runs on under the main window.
// The player follows privacy regions, freezes and media edits by itself.
//
// GUI thread only.

#include "EditorTool.h"
#include "EditorViewModel.h"
#include "ExportViewModel.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/Upload/BrivelCloudSheetModel.h"
#include "BrivelApp/Upload/GoogleDriveController.h"
#include "MicSampleReaderLive.h"
#include "PlayerController.h"
#include "TranscriptionViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace brivel {

class MainWindowModel;

class EditorWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the editor page for one project")
    Q_PROPERTY(QString selectedTool READ selectedToolText WRITE setSelectedToolText NOTIFY selectedToolChanged)
    Q_PROPERTY(QVariantList availableTools READ availableTools CONSTANT)
    Q_PROPERTY(bool isScriptPanelOpen READ isScriptPanelOpen WRITE setScriptPanelOpen NOTIFY scriptPanelOpenChanged)
    Q_PROPERTY(QString selectedSegmentID READ selectedSegmentIDText WRITE setSelectedSegmentIDText NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedTrack READ selectedTrack WRITE setSelectedTrack NOTIFY selectionChanged)
    Q_PROPERTY(double timelineScale READ timelineScale WRITE setTimelineScale NOTIFY timelineScaleChanged)
    Q_PROPERTY(bool canReplaceSelection READ canReplaceSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSystemAudio READ hasSystemAudio CONSTANT)
    Q_PROPERTY(bool hasMicrophone READ hasMicrophone CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(double systemGain READ systemGain WRITE setSystemGain NOTIFY audioMixChanged)
    Q_PROPERTY(bool systemMuted READ systemMuted WRITE setSystemMuted NOTIFY audioMixChanged)
    Q_PROPERTY(double microphoneGain READ microphoneGain WRITE setMicrophoneGain NOTIFY audioMixChanged)
    Q_PROPERTY(bool microphoneMuted READ microphoneMuted WRITE setMicrophoneMuted NOTIFY audioMixChanged)
    Q_PROPERTY(brivel::EditorViewModel* editor READ editor CONSTANT)
    Q_PROPERTY(brivel::PlayerController* player READ player CONSTANT)
    Q_PROPERTY(brivel::ExportViewModel* exportModel READ exportModel CONSTANT)
    Q_PROPERTY(brivel::TranscriptionViewModel* transcription READ transcription CONSTANT)
    Q_PROPERTY(brivel::GoogleDriveController* driveController READ driveController CONSTANT)
    Q_PROPERTY(brivel::BrivelCloudSheetModel* cloudUploadModel READ cloudUploadModel NOTIFY cloudUploadRequested)

public:
    static constexpr double contextualPanelWidth = 320;
    static constexpr double scriptPanelWidth = 320;
    static constexpr int autosaveIntervalMs = 2000;

    // Every field is required but the Drive account (none: no Drive section).
    struct Services {
        std::shared_ptr<Exporting> exporter;
        std::shared_ptr<TranscriptionEngine> speechEngine;
        ExportViewModel::SavePanelProvider savePanel;
        ExportViewModel::Now now;  // the local clock
        std::function<void()> onExportCompleted;
        GoogleDriveController* driveController = nullptr;

        // The names of the required fields left empty.
        std::vector<const char*> unset() const;
    };

    // Throws std::invalid_argument naming the services left empty, if any.
    EditorWindowModel(MainWindowModel* windowModel, EditorViewModel& editor, PlayerController& player,
                      Services services, std::optional<EditorTool> initialTool, QObject* parent = nullptr);
    ~EditorWindowModel() override;

    EditorViewModel* editor() const { return &editorModel; }
    PlayerController* player() const { return &playerController; }
    ExportViewModel* exportModel() const { return exports.get(); }
    TranscriptionViewModel* transcription() const { return transcriber.get(); }
    MicSampleReaderLive* micSampleReader() const { return sampleReader.get(); }
    GoogleDriveController* driveController() const { return drive; }
    // The recording's title as the library shows it (read once, off the GUI thread).
    QString title() const { return projectTitle; }
    // Starts the export from the top bar's menu.
    Q_INVOKABLE void startExport() { exports->start(); }
    // The top bar's "upload and share": a cloud sheet that first renders the current edit into
    // a temporary file ("Brivel-<UUID>.mp4" in the temporary folder) and uploads that.
    Q_INVOKABLE void startCloudUpload();
    BrivelCloudSheetModel* cloudUploadModel() const { return cloudSheet; }
    // Saves the edit (a failed save stops here) and renders it into a new temporary file, off
    // the GUI thread; a failed or stopped render leaves no file.
    QFuture<QString> prepareCloudVideo(std::stop_token stop);
    // Asks for a clip to append to this project (addClipRequested), unless an export runs.
    Q_INVOKABLE void addClip();

    // --- tools ---------------------------------------------------------------------------
    const std::optional<EditorTool>& selectedTool() const { return tool; }
    void setSelectedTool(std::optional<EditorTool> next);
    // The rail's click: the selected tool again clears the selection.
    Q_INVOKABLE void toggleTool(const QString& rawValue);
    const std::vector<EditorTool>& offeredTools() const { return offered; }
    // {id, titleKey, icon} per offered tool.
    QVariantList availableTools() const;
    Q_INVOKABLE QString toolTitleKey(const QString& rawValue) const;

    // --- layout for a window W points wide -------------------------------------------------
    Q_INVOKABLE static double panelWidth(double windowWidth);
    Q_INVOKABLE bool scriptPanelShown(double windowWidth) const;
    Q_INVOKABLE static double scriptPanelWidthFor(double windowWidth);
    bool isScriptPanelOpen() const { return scriptOpen; }
    void setScriptPanelOpen(bool open);

    // --- selection shared with the transport bar and timeline --------------------------------
    const std::optional<std::string>& selectedSegmentID() const { return segmentID; }
    void setSelectedSegmentID(std::optional<std::string> id);
    const std::optional<TimeRange>& selectedReplaceRange() const { return replaceRange; }
    void setSelectedReplaceRange(std::optional<TimeRange> range);
    Q_INVOKABLE void selectReplaceRange(double editedStart, double editedEnd) {
        setSelectedReplaceRange(TimeRange{editedStart, editedEnd});
    }
    Q_INVOKABLE void clearReplaceRange() { setSelectedReplaceRange(std::nullopt); }
    QString selectedTrack() const { return track; }
    void setSelectedTrack(const QString& value);
    double timelineScale() const { return scale; }
    void setTimelineScale(double value);
    // The source range that replace, re-record and voice-over act on; none when nothing resolvable is selected.
    std::optional<TimeRange> selectedSourceRange() const;
    bool canReplaceSelection() const { return selectedSourceRange().has_value(); }
    const std::optional<TimeRange>& voiceoverRange() const { return voiceover; }

    Q_INVOKABLE void replaceSelection();
    Q_INVOKABLE void replaceVideo();
    Q_INVOKABLE void recordVoice();

    bool hasSystemAudio() const;
    bool hasMicrophone() const;

    // --- the audio tool: one field of the effective mix read or written (a write commits the whole mix)
    double systemGain() const { return editorModel.effectiveAudioMix().systemGain; }
    bool systemMuted() const { return editorModel.effectiveAudioMix().systemMuted; }
    double microphoneGain() const { return editorModel.effectiveAudioMix().microphoneGain; }
    bool microphoneMuted() const { return editorModel.effectiveAudioMix().microphoneMuted; }
    void setSystemGain(double gain);
    void setSystemMuted(bool muted);
    void setMicrophoneGain(double gain);
    void setMicrophoneMuted(bool muted);
    // "100 %" for 1, "35 %" for 0.35: the gain in percent, halves rounded away from zero.
    Q_INVOKABLE static QString volumeText(double gain);

    // --- life --------------------------------------------------------------------------------
    // The window is on screen: publishes the editor to the top bar, starts the transcription
    // and the periodic save.
    Q_INVOKABLE void appear();
    // The window goes: stops the periodic save and withdraws the editor from the top bar
    // unless another editor is on screen.
    Q_INVOKABLE void disappear();
    void syncTopBarContext();
    void clearTopBarContextIfOwn();

signals:
    void selectedToolChanged();
    void scriptPanelOpenChanged();
    void selectionChanged();
    void timelineScaleChanged();
    // A voice-over should be recorded over voiceoverRange().
    void voiceoverRequested();
    void titleChanged();
    void cloudUploadRequested();
    void audioMixChanged();
    // A clip to append to this project is to be recorded.
    void addClipRequested();
    // A take (or, with `videoOnly`, only its video) is to be recorded in place of the part
    // `range` of the source, which plays from `editedStart` in the edit.
    void replaceTakeRequested(brivel::TimeRange range, double editedStart, bool videoOnly);
    // The window goes: what was made over it (the timeline's models) lets go of it now, while it
    // and its editor are whole. The page's items go in no fixed order.
    void closing();

private:
    QString selectedToolText() const { return tool ? EditorTools::rawValue(*tool) : QString(); }
    void setSelectedToolText(const QString& text) { setSelectedTool(EditorTools::fromRawValue(text)); }
    QString selectedSegmentIDText() const { return segmentID ? QString::fromStdString(*segmentID) : QString(); }
    void setSelectedSegmentIDText(const QString& id) {
        setSelectedSegmentID(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
    }
    void editStateChanged();
    void privacyEditorChanged();
    void exportPhaseChanged();
    std::optional<TimeRange> sourceRangeForAction();
    // Where the selected part begins in the edit (the range's start, or the segment's).
    double selectedEditedStart() const;

    QPointer<MainWindowModel> window;
    EditorViewModel& editorModel;
    PlayerController& playerController;
    GoogleDriveController* drive = nullptr;
    std::unique_ptr<ExportViewModel> exports;
    std::unique_ptr<TranscriptionViewModel> transcriber;
    std::unique_ptr<MicSampleReaderLive> sampleReader;
    std::vector<EditorTool> offered;
    QString projectTitle;
    std::shared_ptr<Exporting> exporter;
    QPointer<BrivelCloudSheetModel> cloudSheet;

    std::optional<EditorTool> tool;
    bool scriptOpen = true;
    std::optional<std::string> segmentID;
    std::optional<TimeRange> replaceRange;
    QString track = QStringLiteral("all");
    double scale = 1.0;
    std::optional<TimeRange> voiceover;

    EditState shownState;  // the state the reactions last saw
    bool shownPrivacyEditor = false;
    QTimer autosaveTimer;
    // Last member: dropped first, which cancels the exports for cloud uploads.
    std::vector<BackgroundJob> cloudExports;
};

}  // namespace brivel
