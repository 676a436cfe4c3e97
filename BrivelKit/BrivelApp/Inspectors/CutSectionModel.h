#pragma once
// The cut tool's inspector: the pauses of the recording (silences) and the filler words of
// its transcript, counted, summed and cut out of the edit with one button each.
//
// Silences come from the gaps between transcribed words once a transcript is done, else
// from the microphone's loudness envelope. Fillers come from the filler-word detector over
// the finished transcript: every high-confidence filler is removed by the button, doubtful
// ones only when the user has ticked them in the review list.
//
// Everything shown is derived anew from the editor's state, the microphone lead-in and the
// transcription phase on every read; the only things kept are the loaded envelope, the ticked
// review ids, and what depends on the transcript alone (its speech ranges and filler analysis),
// worked out again whenever the transcription publishes. The envelope is read once per model on the sample reader's worker; a
// model made anew (the panel shown again) reads it again from the reader's cache.
//
// GUI thread only. The editor, player, transcription and reader must outlive the model.

#include "BrivelApp/Editor/EditorViewModel.h"
#include "BrivelApp/Editor/EditorWindowModel.h"
#include "BrivelApp/Editor/MicSampleReaderLive.h"
#include "BrivelApp/Editor/TranscriptionViewModel.h"
#include "BrivelApp/Timeline/TimelinePlayer.h"

#include "EditModel/SilenceDetector.h"
#include "Transcription/FillerWordDetector.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brivel {

class CutSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Set once by the panel; the model then works over the window's editor and players.
    Q_PROPERTY(brivel::EditorWindowModel* editorWindow READ editorWindow WRITE setEditorWindow NOTIFY changed)
    // "noMicrophone", "loading" or "ready": which cards show.
    Q_PROPERTY(QString card READ card NOTIFY changed)
    Q_PROPERTY(QString silenceSummary READ silenceSummary NOTIFY changed)
    Q_PROPERTY(bool canRemoveSilences READ canRemoveSilences NOTIFY changed)
    Q_PROPERTY(bool hasFillerAnalysis READ hasFillerAnalysis NOTIFY changed)
    Q_PROPERTY(QString fillerSummary READ fillerSummary NOTIFY changed)
    // Without an analysis: why the filler words are not shown.
    Q_PROPERTY(QString fillerHint READ fillerHint NOTIFY changed)
    Q_PROPERTY(bool canRemoveFillers READ canRemoveFillers NOTIFY changed)
    // {id, matchedText, reason} per review item, in list order; announced only when it changes,
    // so that ticking an item keeps its toggle (and the keyboard focus on it).
    Q_PROPERTY(QVariantList reviewList READ reviewList NOTIFY reviewListChanged)
    // Raised whenever a tick changes, for bindings that ask isReviewSelected().
    Q_PROPERTY(int reviewRevision READ reviewRevision NOTIFY changed)

public:
    // A filler that needs the user's decision.
    struct ReviewItem {
        std::string id;  // "<segment index>-<start>-<matched text>"
        std::string matchedText;
        std::string reason;
        std::vector<TimeRange> remainingRanges;  // the parts still in kept segments, sorted; never empty

        bool operator==(const ReviewItem&) const = default;
    };
    // Why an item needs review, in the interface language whatever the language of the speech.
    static QString reviewReason(const ReviewItem& item);

    static constexpr double sampleRate = MicSampleReaderLive::samplesPerSecond;
    static SilenceDetector::Settings silenceSettings() { return {0.06f, 0.8, 0.12}; }
    // The one detector all sections share.
    static const FillerWordDetector& fillerDetector();

    explicit CutSectionModel(QObject* parent = nullptr);
    ~CutSectionModel() override;

    EditorWindowModel* editorWindow() const { return window.data(); }
    void setEditorWindow(EditorWindowModel* model);
    // The inputs without a window (tests); once only.
    void attach(EditorViewModel& editor, TimelinePlayer& player, TranscriptionViewModel& transcription,
                MicSampleReaderLive& sampleReader);

    // --- derived values ----------------------------------------------------------------------
    const std::optional<std::vector<float>>& micSamples() const { return samples; }
    // Per word (or per wordless segment) of the done transcript; none before it is done.
    const std::optional<std::vector<TimeRange>>& transcriptSpeechRanges() const { return speechRanges; }
    std::vector<TimeRange> silenceRanges(const std::vector<float>& samples) const;
    const std::optional<FillerWordAnalysis>& fillerAnalysis() const { return analysis; }
    int highConfidenceCount() const;
    std::vector<ReviewItem> reviewItems() const;
    std::vector<ReviewItem> selectedReviewItems() const;
    // High-confidence deletions still in the edit, then the ticked review items' ranges.
    std::vector<TimeRange> fillerRemovalRanges() const;
    // Sum of end - start, negative spans counting 0.
    static double totalDuration(const std::vector<TimeRange>& ranges);
    // "12,3": one decimal, the point written as a comma, in every language.
    static QString secondsText(double seconds);
    static std::string reviewID(const FillerWordCandidate& candidate);

    // --- what the cards show -----------------------------------------------------------------
    QString card() const;
    QString silenceSummary() const;
    bool canRemoveSilences() const;
    bool hasFillerAnalysis() const { return fillerAnalysis().has_value(); }
    QString fillerSummary() const;
    QString fillerHint() const;
    bool canRemoveFillers() const { return !fillerRemovalRanges().empty(); }
    QVariantList reviewList() const { return shownReview; }
    int reviewRevision() const { return revision; }
    const std::set<std::string>& selectedReviewIDs() const { return selectedReview; }

    // --- actions -----------------------------------------------------------------------------
    Q_INVOKABLE void removeSilences();
    Q_INVOKABLE void removeFillers();
    Q_INVOKABLE bool isReviewSelected(const QString& id) const;
    Q_INVOKABLE void setReviewSelected(const QString& id, bool selected);

signals:
    void changed();
    void reviewListChanged();

private:
    // Lets go of the editor's models as its window closes; the section then shows no microphone.
    void detach();
    void inputsChanged();
    void transcriptChanged();
    void loadSamplesIfNeeded();
    void publish();
    QVariantList currentReviewList() const;

    QPointer<EditorWindowModel> window;
    std::unique_ptr<TimelinePlayer> ownPlayer;
    EditorViewModel* editor = nullptr;
    TimelinePlayer* player = nullptr;
    TranscriptionViewModel* transcription = nullptr;
    MicSampleReaderLive* reader = nullptr;

    std::optional<std::vector<float>> samples;
    std::optional<std::filesystem::path> loadingURL;  // the file whose envelope is awaited
    std::set<std::string> selectedReview;
    std::optional<std::vector<TimeRange>> speechRanges;  // of the done transcript
    std::optional<FillerWordAnalysis> analysis;          // of the done transcript
    QVariantList shownReview;
    int revision = 0;
};

}  // namespace brivel
