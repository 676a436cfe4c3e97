#pragma once
// The timeline in the editor window: makes the timeline and transport bar models over the
// window's editor and player, keeps the four shared selection values (segment, range,
// track, scale) the same on both sides, shows the transcript's words once it is done and
// the microphone waveform from the window's sample reader, hands replace and voice-over
// requests to the window, and makes the model of the voice-over sheet when the window
// asks for one.
//
// GUI thread only. The models made over the window go as it closes: the page's items are
// destroyed in no fixed order, and the editor and player go with the window (its editor page).

#include "TimelinePlayerLive.h"
#include "TimelineViewModel.h"
#include "TransportBarViewModel.h"
#include "VoiceoverRecorderLive.h"
#include "VoiceoverViewModel.h"

#include "BrivelApp/Editor/EditorWindowModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace brivel {

class TimelineDock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::EditorWindowModel* editorWindow READ editorWindow WRITE setEditorWindow NOTIFY modelsChanged)
    Q_PROPERTY(brivel::TimelineViewModel* timeline READ timeline NOTIFY modelsChanged)
    Q_PROPERTY(brivel::TransportBarViewModel* transportBar READ transportBar NOTIFY modelsChanged)
    Q_PROPERTY(brivel::VoiceoverViewModel* voiceover READ voiceover NOTIFY voiceoverChanged)

public:
    explicit TimelineDock(QObject* parent = nullptr);
    ~TimelineDock() override;

    EditorWindowModel* editorWindow() const { return window.data(); }
    // Set once; later values are ignored.
    void setEditorWindow(EditorWindowModel* model);
    TimelineViewModel* timeline() const { return timelineModel.get(); }
    TransportBarViewModel* transportBar() const { return bar.get(); }
    // The open voice-over sheet's model, or null.
    VoiceoverViewModel* voiceover() const { return sheet.get(); }
    // The sheet has closed: its model goes (an unsaved take with it).
    Q_INVOKABLE void voiceoverClosed();

    // The recorder voice-overs use (the live one unless replaced, for tests).
    void setVoiceoverRecorder(std::unique_ptr<VoiceoverRecorder> recorder) { voiceRecorder = std::move(recorder); }

signals:
    void modelsChanged();
    void voiceoverChanged();

private:
    void pushSelectionToWindow();
    void pullSelectionFromWindow();
    void followTranscription();
    void openVoiceover();
    // Drops every model made over the window (their work on the editor is finished first).
    void dropModels();

    QPointer<EditorWindowModel> window;
    std::unique_ptr<TimelinePlayerLive> playback;
    std::unique_ptr<TimelineViewModel> timelineModel;
    std::unique_ptr<TransportBarViewModel> bar;
    std::unique_ptr<VoiceoverRecorder> voiceRecorder;
    std::unique_ptr<VoiceoverViewModel> sheet;
    bool syncing = false;
};

}  // namespace brivel
