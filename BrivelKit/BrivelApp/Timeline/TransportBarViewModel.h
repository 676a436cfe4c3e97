#pragma once
// The two-row strip above the timeline: play, pause, to start and end, the time
// readout, the playback speed, the timeline zoom; the track selector, split, delete,
// the segment actions popover and clearing a range. It shares the timeline's
// selection (TimelineViewModel) and owns which popover is open: at most one, closed
// when the selected segment or range changes. A row of a popover closes it first and
// runs on a later turn of the event loop.
//
// Replacing the video, the take or recording a voice-over is the editor window's:
// the bar pauses and hands over the selection's source range (at least 0.5 s long),
// or does nothing when there is none.
//
// GUI thread only; the timeline must outlive it.

#include "TimelineViewModel.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace brivel {

class TransportBarViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the editor window for one project")
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playerChanged)
    Q_PROPERTY(QString speedText READ speedText NOTIFY playerChanged)
    Q_PROPERTY(float playbackRate READ playbackRate NOTIFY playerChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY readoutChanged)
    Q_PROPERTY(QString activePanel READ activePanel NOTIFY activePanelChanged)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY selectionChanged)
    Q_PROPERTY(bool canReplaceSelection READ canReplaceSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool hasRange READ hasRange NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedTrack READ selectedTrack NOTIFY selectionChanged)
    Q_PROPERTY(QString panelRangeText READ panelRangeText NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelectedSegment READ hasSelectedSegment NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedSegmentMuted READ selectedSegmentMuted NOTIFY selectionChanged)
    Q_PROPERTY(double selectedSegmentSpeed READ selectedSegmentSpeed NOTIFY selectionChanged)
    Q_PROPERTY(bool canRestoreVideo READ canRestoreVideo NOTIFY selectionChanged)
    Q_PROPERTY(double timelineScale READ timelineScale WRITE setTimelineScale NOTIFY selectionChanged)
    // "1.5×" / "1,5×": the zoom of the timeline with one decimal in the interface language.
    Q_PROPERTY(QString timelineScaleText READ timelineScaleText NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList playbackSpeeds READ playbackSpeeds CONSTANT)
    Q_PROPERTY(QVariantList segmentSpeeds READ segmentSpeeds CONSTANT)
    // The bar's height in the window.
    Q_PROPERTY(double barHeight READ barHeight CONSTANT)

public:
    static constexpr double height = 89;

    TransportBarViewModel(TimelineViewModel& timeline, QObject* parent = nullptr);
    ~TransportBarViewModel() override;

    double barHeight() const { return height; }

    // "%02d:%02d" of whole minutes and seconds; a negative or non-finite time reads 00:00.
    Q_INVOKABLE static QString formatTime(double seconds);
    // "MM:SS" of a length, in whole seconds as the library shows it (ShownNumber::wholeSeconds).
    static QString formatDuration(double seconds);
    // "1x", "1.25x", "1.5x", "2x"; other whole numbers as digits ("3x"); else "%.3gx".
    Q_INVOKABLE static QString speedLabel(float rate);

    bool isPlaying() const { return timeline.player().isPlaying(); }
    float playbackRate() const { return timeline.player().playbackRate(); }
    QString speedText() const { return speedLabel(playbackRate()); }
    QString timeText() const;
    QString activePanel() const { return panel; }
    bool canDelete() const { return timeline.canDelete(); }
    bool canReplaceSelection() const { return timeline.replaceableSourceRange().has_value(); }
    bool hasRange() const { return timeline.selectedReplaceRange().has_value(); }
    QString selectedTrack() const;
    QString panelRangeText() const;
    bool hasSelectedSegment() const { return selectedSegment() != nullptr; }
    bool selectedSegmentMuted() const;
    double selectedSegmentSpeed() const;
    bool canRestoreVideo() const;
    double timelineScale() const { return timeline.timelineScale(); }
    QString timelineScaleText() const;
    void setTimelineScale(double value) { timeline.setTimelineScale(value); }
    QVariantList playbackSpeeds() const;
    QVariantList segmentSpeeds() const;

    // --- top row --------------------------------------------------------------------------------
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void toStart();
    Q_INVOKABLE void toEnd();

    // --- popovers: "track", "playbackSpeed", "segment" ---------------------------------------------
    Q_INVOKABLE void openPanel(const QString& name);
    // The popover was closed by the user (Escape, a click outside): only that panel closes.
    Q_INVOKABLE void panelDismissed(const QString& name);
    Q_INVOKABLE void chooseTrack(const QString& raw);
    Q_INVOKABLE void choosePlaybackRate(double rate);

    // --- bottom row --------------------------------------------------------------------------------
    Q_INVOKABLE void split();
    Q_INVOKABLE bool deleteSelection();
    Q_INVOKABLE void clearRange();

    // --- segment panel rows ----------------------------------------------------------------------------
    Q_INVOKABLE void replaceVideo();
    Q_INVOKABLE void recordVoice();
    Q_INVOKABLE void replaceTake();
    Q_INVOKABLE void removeVoice();
    Q_INVOKABLE void freezeVideo();
    Q_INVOKABLE void restoreVideo();
    Q_INVOKABLE void toggleSegmentMute();
    Q_INVOKABLE void chooseSegmentSpeed(double speed);

signals:
    void playerChanged();
    void readoutChanged();
    void activePanelChanged();
    void selectionChanged();
    // The editor window's hooks, with the selection's source range.
    void replaceVideoRequested(double sourceStart, double sourceEnd);
    void replaceTakeRequested(double sourceStart, double sourceEnd);
    void voiceoverRequested(double sourceStart, double sourceEnd);

private:
    const EditSegment* selectedSegment() const;
    void setPanel(const QString& name);
    // Closes the open popover, then runs `action` on a later turn of the event loop.
    void perform(std::function<void()> action);
    void handOver(void (TransportBarViewModel::*signal)(double, double));
    void selectionMoved();

    TimelineViewModel& timeline;
    QString panel;
    std::optional<std::string> lastSegmentID;
    std::optional<TimeRange> lastRange;
};

}  // namespace brivel
