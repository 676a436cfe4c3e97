#include "TimelineDock.h"

#include "Foundation/RawValue.h"

namespace brivel {

TimelineDock::TimelineDock(QObject* parent) : QObject(parent) {}

TimelineDock::~TimelineDock() { dropModels(); }

void TimelineDock::dropModels() {
    // The window hears of the last drag's step; the models that would follow it are going.
    if (window) {
        disconnect(window, nullptr, this, nullptr);
        disconnect(window->transcription(), nullptr, this, nullptr);
    }
    sheet.reset();  // stops a take under way; its file goes
    bar.reset();
    timelineModel.reset();  // a drag under way is kept in the edit, as one step
    playback.reset();
}

void TimelineDock::setEditorWindow(EditorWindowModel* model) {
    if (window || !model) return;
    window = model;
    // The models over the window go with it, whichever of the page's items goes first.
    connect(model, &EditorWindowModel::closing, this, [this] {
        dropModels();
        emit voiceoverChanged();
        emit modelsChanged();
    });
    playback = std::make_unique<TimelinePlayerLive>(*model->player());
    timelineModel = std::make_unique<TimelineViewModel>(*model->editor(), *playback);
    timelineModel->setSampleReader(model->micSampleReader());
    bar = std::make_unique<TransportBarViewModel>(*timelineModel);

    pullSelectionFromWindow();
    connect(timelineModel.get(), &TimelineViewModel::selectionChanged, this, &TimelineDock::pushSelectionToWindow);
    connect(model, &EditorWindowModel::selectionChanged, this, &TimelineDock::pullSelectionFromWindow);
    connect(model, &EditorWindowModel::timelineScaleChanged, this, &TimelineDock::pullSelectionFromWindow);

    followTranscription();
    connect(model->transcription(), &TranscriptionViewModel::phaseChanged, this, &TimelineDock::followTranscription);
    connect(model->transcription(), &TranscriptionViewModel::transcriptChanged, this,
            &TimelineDock::followTranscription);

    // The window resolves the range itself (at least half a second) and pauses.
    connect(bar.get(), &TransportBarViewModel::replaceVideoRequested, model, &EditorWindowModel::replaceVideo);
    connect(bar.get(), &TransportBarViewModel::replaceTakeRequested, model, &EditorWindowModel::replaceSelection);
    connect(bar.get(), &TransportBarViewModel::voiceoverRequested, model, &EditorWindowModel::recordVoice);
    connect(model, &EditorWindowModel::voiceoverRequested, this, &TimelineDock::openVoiceover);
    emit modelsChanged();
}

void TimelineDock::pushSelectionToWindow() {
    if (syncing || !window) return;
    syncing = true;
    window->setSelectedSegmentID(timelineModel->selectedSegmentID());
    window->setSelectedReplaceRange(timelineModel->selectedReplaceRange());
    window->setSelectedTrack(QString::fromStdString(std::string(rawValue(timelineModel->selectedTrack()))));
    window->setTimelineScale(timelineModel->timelineScale());
    syncing = false;
}

void TimelineDock::pullSelectionFromWindow() {
    if (syncing || !window) return;
    syncing = true;
    timelineModel->setSelectedSegmentID(window->selectedSegmentID());
    timelineModel->setSelectedReplaceRange(window->selectedReplaceRange());
    if (auto track = fromRawValue<EditorTrackSelection>(window->selectedTrack().toStdString()))
        timelineModel->setSelectedTrack(*track);
    timelineModel->setTimelineScale(window->timelineScale());
    syncing = false;
}

void TimelineDock::followTranscription() {
    const TranscriptionViewModel* transcription = window ? window->transcription() : nullptr;
    if (transcription && transcription->phase() == TranscriptionViewModel::Phase::done)
        timelineModel->setDoneTranscript(transcription->transcript());
    else if (timelineModel->hasTranscript())
        timelineModel->setDoneTranscript(std::nullopt);
}

void TimelineDock::openVoiceover() {
    if (!window || !window->voiceoverRange() || sheet) return;
    if (!voiceRecorder) voiceRecorder = std::make_unique<VoiceoverRecorderLive>(std::make_shared<AudioCaptureLive>());
    sheet = std::make_unique<VoiceoverViewModel>(*window->editor(), *voiceRecorder, *window->voiceoverRange());
    emit voiceoverChanged();
}

void TimelineDock::voiceoverClosed() {
    if (!sheet) return;
    sheet->dismissed();
    // Deleted later: the sheet's own signal may be what brought us here.
    sheet.release()->deleteLater();
    emit voiceoverChanged();
}

}  // namespace brivel
