#pragma once
// Plays one open project in the editor: screen (with the system audio), camera and
// microphone in step on the edited timeline, cuts jumped, speeds and mutes
// applied, the mix's gains followed, privacy regions burnt into the picture, the
// playhead written back into the editor model, and a pause just before the end.
//
// One master clock (PlaybackClock): from Play on the monotonic clock, then, once the
// sound device asks for sound, the sound output's played position. The sound is made
// on the edited timeline, so it never waits for pictures, and the pictures never wait
// for the device to open; pictures are made on a worker for the frame times ahead of
// the clock and shown when the clock reaches them, or dropped when late
// (the pictures `playback` makes). A 1/30 s tick on the GUI thread reads
// the clock, writes the playhead and pauses 0.05 s before the end.
//
// Decoding and composing run on workers; the GUI thread only swaps in finished
// pictures. GUI thread only.

#include "AudioOutput.h"
#include "EditorViewModel.h"
#include "Playback/Playback.h"
#include "Playback/PlaybackClock.h"

#include <QImage>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace brivel {

class PlayerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the editor screen for one project")
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(float playbackRate READ playbackRate WRITE setPlaybackRate NOTIFY playbackRateChanged)
    Q_PROPERTY(double micLeadIn READ micLeadIn CONSTANT)
    // The first picture is on screen, or two seconds went by without it: what waited for it
    // (the editor's other parts, the pictures made ahead) goes on.
    Q_PROPERTY(bool firstPictureShown READ firstPictureShown NOTIFY firstPictureShownChanged)

public:
    static constexpr double tickInterval = 1.0 / 30;
    static constexpr double endMargin = 0.05;

    // `playback`: the engine that makes the media, pictures and sound.
    // `monotonic`: the clock a play runs on until its sound joins (PlaybackClock), the camera's
    // spring runs on (CameraPlacementSpring) and pictures are timed on as they are made.
    // `outputWidth` x `outputHeight`: the size of the pictures (0: the recording's own, made even).
    PlayerController(EditorViewModel& viewModel, std::shared_ptr<Playback> playback, PlaybackSources sources,
                     AudioOutputFactory audioOutputs,
                     PlaybackClock::Now monotonic, int outputWidth = 0, int outputHeight = 0,
                     QObject* parent = nullptr);
    ~PlayerController() override;

    // The engine it plays with, for what else the editor decodes.
    const std::shared_ptr<Playback>& engine() const { return playback; }
    bool isPlaying() const { return playing; }
    float playbackRate() const { return rate; }
    void setPlaybackRate(float rate);
    double screenLeadIn() const { return media.screen.leadIn; }
    double cameraLeadIn() const { return media.cameraLeadIn; }
    double micLeadIn() const { return media.micLeadIn; }

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    // Pauses and stops every worker; nothing more is shown.
    Q_INVOKABLE void shutdown();
    // Moves the playhead and shows its picture; playback goes on from there when playing.
    // Pictures are exact either way; requests faster than the worker coalesce.
    Q_INVOKABLE void seek(double edited, bool precise = true);
    // Builds the media anew after a change of freezes or media edits, off the GUI thread;
    // only the latest rebuild applies. A failure is published as a refusal of the model.
    void rebuildScreenForFreezes();
    // Draws the privacy regions (with the one being dragged) into the picture again.
    void refreshPrivacyRegions();
    // While on, a change of the edit shows the camera where it places it at once instead of
    // moving it there on a spring: the camera is being dragged on the preview.
    void setCameraFollowsPointer(bool on) { cameraFollowsPointer = on; }

    // The picture shown now.
    const QImage& currentFrame() const { return frame.image; }
    // The picture shown now at the display size, once one is set and a picture was made at it
    // (null otherwise). Scaling runs on the workers, so the preview only copies pictures.
    const QImage& currentDisplayFrame() const { return frame.display; }
    void setDisplaySize(QSize size);
    // The preview has put the first picture on screen.
    void markFirstPictureShown();
    bool firstPictureShown() const { return shown; }
    double currentFrameEdited() const { return frame.edited; }
    // Where on the monotonic clock the camera in the picture shown now was placed (its spring's time).
    double currentFramePlacedAt() const { return frame.placedAt; }
    // Edited seconds on the master clock now (the playhead while paused).
    double clockEdited() const;
    PlaybackPictures::Statistics frameStatistics() const;
    // Told the steps of every play from the next one on, on the threads that reach them (none:
    // nothing is told).
    void setPhaseObserver(std::shared_ptr<PlaybackPhaseObserver> observer);

signals:
    void isPlayingChanged();
    void playbackRateChanged();
    // A new picture is current (GUI thread).
    void frameChanged();
    // A rebuild applied its media (GUI thread).
    void mediaRebuilt();
    void firstPictureShownChanged();

private:
    void handleTick();
    // Every second while playing: the rates and the camera's time, for the log.
    void logPeriodicDiagnostics();
    void stateWillChange(const EditState& next);
    void restartIfPlaying();
    EditState drawnState() const;
    void makeFrameRenderer();
    void retirePictures();
    // The edit as the pictures are to draw it, when it changed since they were last told (and
    // then they count as told); none otherwise.
    std::optional<EditState> newPictureState();

    EditorViewModel& viewModel;
    const std::shared_ptr<Playback> playback;
    PlaybackSources media;
    AudioOutputFactory audioOutputs;
    const PlaybackClock::Now monotonic;
    int width = 0;
    int height = 0;
    QSize displaySize;
    bool playing = false;
    bool shown = false;
    QTimer shownAtMost;  // gives up waiting for the first picture to be on screen
    // The edit changed and the pictures are not told yet: they are told at the end of the
    // GUI thread's turn, or with the seek or play that the change brings about, so that the
    // worker sees the edit and that seek together.
    bool picturesBehind = false;
    bool cameraFollowsPointer = false;
    // The change the pictures are not told yet came from a drag of the camera.
    bool cameraDragged = false;
    float rate = 1;
    PlaybackPictures::Frame frame;
    std::uint64_t rebuildGeneration = 0;
    std::uint64_t playGeneration = 0;
    QTimer tick;
    QTimer diagnostics;
    std::shared_ptr<AudioOutput> output;
    std::shared_ptr<PlaybackSound> sound;
    std::shared_ptr<PlaybackClock> clock;  // the current play's
    std::shared_ptr<PlaybackPhaseObserver> phaseObserver;
    std::unique_ptr<PlaybackPictures> pictures;
};

}  // namespace brivel
