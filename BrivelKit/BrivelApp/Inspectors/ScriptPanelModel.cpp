/*
 * Backs the script panel, which shows the done transcript cut down to the edit's kept segments as
 * paragraphs of word ids, and lets the user select, seek, cut, copy and remove fillers. attach, or
 * setEditorWindow once, must come before any action, since the actions use the editor and player
 * pointers. Editor, phase and transcript changes rebuild the shown transcript and paragraphs, and
 * the word selection is cleared whenever they differ. detach clears the pointers, selection and
 * paragraphs when the window closes. Each action first reads visibleTranscript() and returns when
 * there is none.
 */
#include "ScriptPanelModel.h"

#include "BrivelApp/AppCore/AppNotifications.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Timeline/TimelinePlayerLive.h"

#include "EditModel/CleanupPlanner.h"
#include "EditModel/SegmentOperations.h"
#include "EditModel/Timeline.h"
#include "Foundation/FileLog.h"
#include "Transcription/FillerWordDetector.h"
#include "Transcription/TranscriptMapper.h"
#include "Transcription/WordCut.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

#include <cmath>

namespace brivel {

namespace {

const FillerWordDetector& detector() {
    // A function-local static is built once on the first call and shared by every later
    // removeFillers press. Its configuration values are used as they stand.
    static const FillerWordDetector shared(FillerWordDetector::Configuration(0.06, 0.12, 1.5, 2.0));
    return shared;
}

void writeClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace

ScriptPanelModel::ScriptPanelModel(QObject* parent) : QObject(parent) {}

ScriptPanelModel::~ScriptPanelModel() = default;

void ScriptPanelModel::setEditorWindow(EditorWindowModel* model) {
    // A null model, or any model while an editor is attached, is ignored. After detach a new
    // window can be set.
    if (editor || !model) return;
    window = model;
    // The panel may outlive the window (the page's items go in no fixed order): it lets go of the
    // editor as the window closes, so that a late notice finds nothing to reach.
    connect(model, &EditorWindowModel::closing, this, &ScriptPanelModel::detach);
    // The panel owns a TimelinePlayerLive over the window's player and passes it to attach by
    // reference. detach releases it.
    ownPlayer = std::make_unique<TimelinePlayerLive>(*model->player());
    attach(*model->editor(), *ownPlayer, *model->transcription());
}

void ScriptPanelModel::detach() {
    // Only while attached, so a second closing notice does nothing.
    if (!editor) return;
    disconnect(editor, nullptr, this, nullptr);
    disconnect(transcription, nullptr, this, nullptr);
    // This removes every connection from these three senders to this panel, so no later signal
    // reaches inputsChanged or transcriptDidChange.
    disconnect(AppNotifications::instance(), nullptr, this, nullptr);
    editor = nullptr;
    player = nullptr;
    transcription = nullptr;
    ownPlayer.reset();
    shownTranscript.reset();
    shownParagraphs.clear();
    clearSelection();
    // The three signals tell the views that the panel now has no transcript, no paragraphs and no
    // attachment.
    emit attached();
    emit paragraphsChanged();
    emit transcriptShown();
}

void ScriptPanelModel::attach(EditorViewModel& editorModel, TimelinePlayer& playback,
                              TranscriptionViewModel& transcriber, Pasteboard board) {
    // The first attach wins, whether it comes from setEditorWindow or from a direct call.
    if (editor) return;
    editor = &editorModel;
    player = &playback;
    transcription = &transcriber;
    // An empty Pasteboard falls back to the system clipboard. A caller may pass its own to receive
    // the copied text.
    pasteboard = board ? std::move(board) : Pasteboard(writeClipboard);
    connect(editor, &EditorViewModel::stateChanged, this, &ScriptPanelModel::inputsChanged);
    connect(transcription, &TranscriptionViewModel::phaseChanged, this, &ScriptPanelModel::inputsChanged);
    connect(transcription, &TranscriptionViewModel::transcriptChanged, this, &ScriptPanelModel::inputsChanged);
    // The app-wide notice reaches transcriptDidChange, which reloads the saved transcript only for
    // this editor's project.
    connect(AppNotifications::instance(), &AppNotifications::transcriptDidChange, this,
            &ScriptPanelModel::transcriptDidChange);
    // Built before the signals, so a view reacting to attached() already finds the paragraphs.
    shownTranscript = mapVisible();
    shownParagraphs = buildParagraphs();
    emit attached();
    emit paragraphsChanged();
    emit transcriptShown();
}

// Word ids are positions in the visible transcript: once it changes, the ids the selection holds
// may name other words, so the selection goes.
void ScriptPanelModel::inputsChanged() {
    // Compared by value: an editor change that leaves the visible transcript equal keeps the
    // paragraphs and the selection. transcriptShown is emitted either way.
    std::optional<Transcript> now = mapVisible();
    if (now != shownTranscript) {
        shownTranscript = std::move(now);
        shownParagraphs = buildParagraphs();
        clearSelection();
        emit paragraphsChanged();
    }
    emit transcriptShown();
}

void ScriptPanelModel::clearSelection() {
    // With nothing selected and no anchor there is no revision bump and no signal, so repeated
    // clears don't make the view redo its bindings.
    if (selected.empty() && !anchor) return;
    selected.clear();
    anchor.reset();
    lastTapped.reset();
    ++revision;
    emit selectionChanged();
}

// --- the transcript as the edit keeps it ------------------------------------------------------------

std::optional<Transcript> ScriptPanelModel::mapVisible() const {
    // There is no visible transcript before the transcription is done with a transcript, or while
    // detached.
    if (!transcription || transcription->phase() != TranscriptionViewModel::Phase::done ||
        !transcription->transcript())
        return std::nullopt;
    const Transcript& full = *transcription->transcript();
    // Keeps the full transcript's locale, creation time and timebase; only its segments are cut
    // down to what the edit's segments keep.
    return Transcript{full.locale, TranscriptMapper::visibleSourceSegments(full, editor->state().segments),
                      full.createdAt, full.timebase};
}

std::vector<ScriptPanelModel::WordEntry> ScriptPanelModel::wordEntries(const Transcript& visible) {
    std::vector<WordEntry> entries;
    for (std::size_t s = 0; s < visible.segments.size(); ++s) {
        const auto& words = visible.segments[s].words;
        // A segment without word timings gives no entries, though it still shows as a paragraph
        // with hasWords false.
        if (!words) continue;
        for (std::size_t w = 0; w < words->size(); ++w)
            entries.push_back({std::to_string(s) + "-" + std::to_string(w), static_cast<int>(s), (*words)[w]});
    }
    return entries;
}

QVariantList ScriptPanelModel::buildParagraphs() const {
    QVariantList list;
    const auto& visible = visibleTranscript();
    if (!visible) return list;
    for (std::size_t s = 0; s < visible->segments.size(); ++s) {
        const TranscriptSegment& segment = visible->segments[s];
        QVariantList words;
        if (segment.words) {
            for (std::size_t w = 0; w < segment.words->size(); ++w)
                words.push_back(QVariantMap{{"id", QString::fromStdString(std::to_string(s) + "-" + std::to_string(w))},
                                            {"text", QString::fromStdString((*segment.words)[w].text)}});
        }
        list.push_back(QVariantMap{{"index", static_cast<int>(s)},
                                   {"timestamp", formatTimestamp(Timeline::editedTime(segment.start, editor->state().segments))},
                                   {"text", QString::fromStdString(segment.text)},
                                   {"hasWords", !words.isEmpty()},
                                   {"words", words}});
    }
    return list;
}

bool ScriptPanelModel::hasVisibleSegments() const {
    const auto& visible = visibleTranscript();
    return visible && !visible->segments.empty();
}

QString ScriptPanelModel::refreshHelpKey() const {
    const auto& visible = visibleTranscript();
    // The language help is chosen only if the visible transcript has at least one word; no
    // transcript or no words chooses the refresh help.
    return visible && !wordEntries(*visible).empty() ? QStringLiteral("editor.redetectTranscriptLanguage")
                                                     : QStringLiteral("editor.transcriptNeedsRefresh");
}

std::optional<QString> ScriptPanelModel::wordlessHint(const Transcript& visible) {
    for (const TranscriptSegment& segment : visible.segments)
        if (segment.words && !segment.words->empty()) return std::nullopt;
    return BrivelL10n::tr(QStringLiteral("effects.wordlessHint"));
}

QString ScriptPanelModel::wordlessHintText() const {
    const auto& visible = visibleTranscript();
    if (!visible) return {};
    return wordlessHint(*visible).value_or(QString());
}

QString ScriptPanelModel::formatTimestamp(double seconds) {
    // For example, 89.5 rounds to 90 and prints "01:30", while 6000 prints "100:00", because the
    // minutes are not capped.
    double whole = std::round(seconds);  // halves away from zero
    if (!(whole > 0)) whole = 0;         // negative or not a number
    // Values of 9e15 and above, infinity among them, show "00:00" instead of overflowing the cast.
    const long long total = whole < 9e15 ? static_cast<long long>(whole) : 0;
    return QString::asprintf("%02lld:%02lld", total / 60, total % 60);
}

QString ScriptPanelModel::cleanupResult(bool applied, int removedCount, int reviewCount) {
    // There are four outcomes: cut with some left to review, cut only, nothing cut and nothing to
    // review, or nothing cut with some to review.
    if (applied && reviewCount > 0)
        return BrivelL10n::format(QStringLiteral("effects.removedAndReview"), {removedCount, reviewCount});
    if (applied) return BrivelL10n::format(QStringLiteral("effects.removedFragments"), {removedCount});
    if (reviewCount == 0) return BrivelL10n::tr(QStringLiteral("effects.noFillers"));
    return BrivelL10n::format(QStringLiteral("effects.reviewCount"), {reviewCount});
}

// --- selection -------------------------------------------------------------------------------------------

std::set<std::string> ScriptPanelModel::selectRange(const std::string& from, const std::string& to,
                                                    const std::vector<WordEntry>& entries) {
    const auto position = [&](const std::string& id) {
        return std::find_if(entries.begin(), entries.end(), [&](const WordEntry& e) { return e.id == id; });
    };
    const auto a = position(from);
    const auto b = position(to);
    // If either id is not among the current words, only the clicked one is selected.
    if (a == entries.end() || b == entries.end()) return {to};
    std::set<std::string> ids;
    // Inclusive in transcript order, in either direction: anchor "0-3" and click "0-1" select
    // "0-1", "0-2" and "0-3".
    for (auto it = std::min(a, b); it <= std::max(a, b); ++it) ids.insert(it->id);
    return ids;
}

void ScriptPanelModel::setWordListFocused(bool focused) {
    // No signal when the value does not change.
    if (listFocused == focused) return;
    listFocused = focused;
    emit wordListFocusedChanged();
}

// --- actions ------------------------------------------------------------------------------------------------

void ScriptPanelModel::handleWordTap(const QString& id, bool shift) {
    const auto& visible = visibleTranscript();
    if (!visible) return;
    const std::vector<WordEntry> entries = wordEntries(*visible);
    const std::string clicked = id.toStdString();
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const WordEntry& e) { return e.id == clicked; });
    // An id that is not among the current words, such as one from a stale view, is ignored without
    // a seek.
    if (entry == entries.end()) return;
    // Shift keeps the anchor, so successive shift taps extend from the same word. Shift without an
    // anchor acts as a plain tap and sets one.
    if (shift && anchor) {
        selected = selectRange(*anchor, clicked, entries);
    } else {
        selected = {clicked};
        anchor = clicked;
    }
    lastTapped = clicked;
    ++revision;
    emit selectionChanged();
    setWordListFocused(true);
    // Seeks to the word's source start mapped into edited time.
    player->seek(Timeline::editedTime(entry->word.start, editor->state().segments), true);
}

void ScriptPanelModel::stepSelection(int delta, bool shift) {
    const auto& visible = visibleTranscript();
    if (!visible) return;
    const std::vector<WordEntry> entries = wordEntries(*visible);
    if (entries.empty()) return;
    const auto from = std::find_if(entries.begin(), entries.end(),
                                   [&](const WordEntry& e) { return lastTapped && e.id == *lastTapped; });
    long next = 0;
    // From the last tapped word, moves delta places clamped to the list ends: index 4 of 6 with
    // delta +3 gives 5. With no last tap, or one no longer present, it goes to the first word.
    if (from != entries.end())
        next = std::clamp<long>((from - entries.begin()) + delta, 0, static_cast<long>(entries.size()) - 1);
    // Goes through handleWordTap, so shift extends from the anchor and the player seeks to the
    // word.
    handleWordTap(QString::fromStdString(entries[static_cast<std::size_t>(next)].id), shift);
}

void ScriptPanelModel::seekToParagraph(int segmentIndex) {
    const auto& visible = visibleTranscript();
    // Negative or out-of-range indices are ignored.
    if (!visible || segmentIndex < 0 || segmentIndex >= static_cast<int>(visible->segments.size())) return;
    player->seek(Timeline::editedTime(visible->segments[segmentIndex].start, editor->state().segments), true);
}

void ScriptPanelModel::cutSelection() {
    const auto& visible = visibleTranscript();
    if (!visible) return;
    std::vector<TranscriptWord> words;
    for (const WordEntry& entry : wordEntries(*visible))
        if (selected.contains(entry.id)) words.push_back(entry.word);
    if (words.empty()) return;
    // A refusal (nothing would remain) leaves the edit; the selection goes either way.
    editor->removeSourceRanges(WordCut::removalRanges(words, wordCutPadding));
    clearSelection();
}

void ScriptPanelModel::copyFullText() {
    FileLog::log("ScriptPanelView: Copy text pressed");
    const auto& visible = visibleTranscript();
    if (!visible) return;
    QStringList texts;
    for (const TranscriptSegment& segment : visible->segments) texts.push_back(QString::fromStdString(segment.text));
    // Segment texts are joined with single spaces and handed to the pasteboard chosen in attach.
    pasteboard(texts.join(u' '));
    setCleanupMessage(BrivelL10n::tr(QStringLiteral("editor.copied")));
}

void ScriptPanelModel::removeFillers() {
    FileLog::log("ScriptPanelView: Remove filler words pressed");
    const auto& visible = visibleTranscript();
    if (!visible) return;
    // The analysis runs afresh over the visible segments on every press, using the manifest's
    // duration.
    const FillerWordAnalysis analysis = detector().analyze(visible->segments, editor->manifest().durationSeconds);
    // A copy is taken before the cut, because removeSourceRanges replaces the editor's segments.
    // High-confidence hits are counted against the edit before the cut, review items against the
    // edit after it.
    const std::vector<EditSegment> before = editor->state().segments;
    const std::vector<TimeRange> ranges = CleanupPlanner::remaining(analysis.deletionRanges, before);
    const bool applied = editor->removeSourceRanges(ranges);
    std::vector<TimeRange> high;
    std::vector<TimeRange> review;
    for (const FillerWordCandidate& c : analysis.candidates)
        (c.confidence == FillerWordConfidence::high ? high : review).push_back(c.range);
    // Only words still in the edit are left for review (the cut panel lists just those): one
    // already cut away would be counted with nothing there to point at.
    setCleanupMessage(cleanupResult(applied, CleanupPlanner::survivingCount(high, before),
                                    CleanupPlanner::survivingCount(review, editor->state().segments)));
}

void ScriptPanelModel::refreshTranscript() {
    // Cleared first, because word ids are positions in the transcript that is about to be
    // replaced.
    clearSelection();
    if (transcription) transcription->restartWithFreshTranscript();
}

void ScriptPanelModel::startTranscription() {
    if (transcription) transcription->start();
}

void ScriptPanelModel::setCaptionsEnabled(bool enabled) {
    // Nothing happens while detached. The commit carries a copy of the state that differs only in
    // captionsEnabled.
    if (!editor) return;
    EditState next = editor->state();
    next.captionsEnabled = enabled;
    editor->commit(next);
}

void ScriptPanelModel::transcriptDidChange(const QString& projectPath) {
    if (projectPath.isEmpty() || !editor) return;
    const QString mine = QDir::cleanPath(QString::fromStdString(editor->projectURL().string()));
    // Both paths go through QDir::cleanPath, so spellings of the same path, such as "a/./b" and
    // "a/b", match. Notices for other projects are ignored.
    if (QDir::cleanPath(projectPath) != mine) return;
    // transcription is set here, because attach sets it together with editor and detach clears
    // both.
    transcription->reloadSavedTranscript();
}

void ScriptPanelModel::setCleanupMessage(QString text) {
    message = std::move(text);
    // Emitted even when the text repeats, so pressing the same button again announces its message
    // again.
    emit cleanupMessageChanged();
}

}  // namespace brivel
