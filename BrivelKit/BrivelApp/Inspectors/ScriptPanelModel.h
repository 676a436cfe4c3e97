#pragma once
// The transcript panel beside the editor's preview: the transcription's state with its start
// and restart, and the transcript as far as the edit keeps it (the visible transcript), as
// timestamped paragraphs of words. Words are selected by click and Shift-click, the preview
// seeks to the clicked word, and the selection is cut out of the edit; the kept text is
// copied; high-confidence fillers are removed in one step; captions switch on and off.
//
// A word's id is its position in the visible transcript ("<segment>-<word>"), so ids name
// other words once the visible transcript changes. The selection and its anchor are therefore
// emptied whenever the visible transcript changes (an edit, an undo, a new transcript), so that
// a cut never takes words the user did not pick.
//
// GUI thread only. The editor, player and transcription must outlive the model.

#include "BrivelApp/Editor/EditorViewModel.h"
#include "BrivelApp/Editor/EditorWindowModel.h"
#include "BrivelApp/Editor/TranscriptionViewModel.h"
#include "BrivelApp/Timeline/TimelinePlayer.h"

#include "EditModel/Transcript.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brivel {

class ScriptPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Set once by the panel; the model then works over the window's editor and players.
    Q_PROPERTY(brivel::EditorWindowModel* editorWindow READ editorWindow WRITE setEditorWindow NOTIFY attached)
    Q_PROPERTY(brivel::TranscriptionViewModel* transcription READ transcriptionModel NOTIFY attached)
    Q_PROPERTY(bool hasMicTrack READ hasMicTrack NOTIFY attached)
    // {index, timestamp, text, hasWords, words: [{id, text}]} per visible segment.
    // Announced only when the visible transcript changes.
    Q_PROPERTY(QVariantList paragraphs READ paragraphs NOTIFY paragraphsChanged)
    Q_PROPERTY(bool hasVisibleSegments READ hasVisibleSegments NOTIFY transcriptShown)
    Q_PROPERTY(QString refreshHelpKey READ refreshHelpKey NOTIFY transcriptShown)
    Q_PROPERTY(QString wordlessHint READ wordlessHintText NOTIFY transcriptShown)
    Q_PROPERTY(bool captionsEnabled READ captionsEnabled WRITE setCaptionsEnabled NOTIFY transcriptShown)
    Q_PROPERTY(QString cleanupMessage READ cleanupMessageText NOTIFY cleanupMessageChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    // Raised on every selection change, for bindings that ask isWordSelected().
    Q_PROPERTY(int selectionRevision READ selectionRevision NOTIFY selectionChanged)
    Q_PROPERTY(bool wordListFocused READ wordListFocused WRITE setWordListFocused NOTIFY wordListFocusedChanged)

public:
    struct WordEntry {
        std::string id;  // "<segment index>-<word index>" in the visible transcript
        int segmentIndex = 0;
        TranscriptWord word;

        bool operator==(const WordEntry&) const = default;
    };

    static constexpr double wordCutPadding = 0.04;
    // Puts plain text on the desktop's clipboard (the live one replaces its contents).
    using Pasteboard = std::function<void(const QString&)>;

    explicit ScriptPanelModel(QObject* parent = nullptr);
    ~ScriptPanelModel() override;

    EditorWindowModel* editorWindow() const { return window.data(); }
    void setEditorWindow(EditorWindowModel* model);
    // The inputs without a window (tests); once only. An empty pasteboard writes the clipboard.
    void attach(EditorViewModel& editor, TimelinePlayer& player, TranscriptionViewModel& transcription,
                Pasteboard pasteboard = {});

    // --- the transcript as the edit keeps it -----------------------------------------------------
    TranscriptionViewModel* transcriptionModel() const { return transcription; }
    bool hasMicTrack() const { return transcription && transcription->hasMicTrack(); }
    // The done transcript restricted to the kept segments; none before it is done. Mapped again
    // whenever the edit or the transcription changes.
    const std::optional<Transcript>& visibleTranscript() const { return shownTranscript; }
    static std::vector<WordEntry> wordEntries(const Transcript& visible);
    QVariantList paragraphs() const { return shownParagraphs; }
    bool hasVisibleSegments() const;
    QString refreshHelpKey() const;
    static std::optional<QString> wordlessHint(const Transcript& visible);
    // "mm:ss" of the nearest whole second; minutes do not wrap at 60.
    static QString formatTimestamp(double seconds);
    static QString cleanupResult(bool applied, int removedCount, int reviewCount);

    // --- selection ---------------------------------------------------------------------------------
    const std::set<std::string>& selectedWordIDs() const { return selected; }
    const std::optional<std::string>& selectionAnchor() const { return anchor; }
    static std::set<std::string> selectRange(const std::string& from, const std::string& to,
                                             const std::vector<WordEntry>& entries);
    bool hasSelection() const { return !selected.empty(); }
    int selectionRevision() const { return revision; }
    Q_INVOKABLE bool isWordSelected(const QString& id) const { return selected.contains(id.toStdString()); }
    bool wordListFocused() const { return listFocused; }
    void setWordListFocused(bool focused);

    // --- actions -----------------------------------------------------------------------------------
    // A click on a word: Shift extends from the anchor; the preview seeks to the word.
    Q_INVOKABLE void handleWordTap(const QString& id, bool shift);
    // The arrow keys in the word list: the next or previous word as a click (Shift: a Shift-click)
    // on it, from the word clicked last; without one, the first word.
    Q_INVOKABLE void stepSelection(int delta, bool shift);
    // A click on a paragraph without word timings: seeks to its start.
    Q_INVOKABLE void seekToParagraph(int segmentIndex);
    // Cuts the selected words out of the edit and empties the selection.
    Q_INVOKABLE void cutSelection();
    Q_INVOKABLE void copyFullText();
    Q_INVOKABLE void removeFillers();
    Q_INVOKABLE void refreshTranscript();
    Q_INVOKABLE void startTranscription();
    bool captionsEnabled() const { return editor && editor->captionsEnabled(); }
    void setCaptionsEnabled(bool enabled);
    // "BrivelTranscriptDidChange": reloads when the path names this project.
    void transcriptDidChange(const QString& projectPath);
    const std::optional<QString>& cleanupMessage() const { return message; }

signals:
    void attached();
    void transcriptShown();
    void paragraphsChanged();
    void selectionChanged();
    void cleanupMessageChanged();
    void wordListFocusedChanged();

private:
    // Lets go of the editor's models as its window closes; the panel then shows nothing.
    void detach();
    void inputsChanged();
    std::optional<Transcript> mapVisible() const;
    QVariantList buildParagraphs() const;
    void clearSelection();
    void setCleanupMessage(QString text);
    QString cleanupMessageText() const { return message.value_or(QString()); }
    QString wordlessHintText() const;

    QPointer<EditorWindowModel> window;
    std::unique_ptr<TimelinePlayer> ownPlayer;
    EditorViewModel* editor = nullptr;
    TimelinePlayer* player = nullptr;
    TranscriptionViewModel* transcription = nullptr;
    Pasteboard pasteboard;

    std::optional<Transcript> shownTranscript;  // the visible transcript last published
    QVariantList shownParagraphs;
    std::set<std::string> selected;
    std::optional<std::string> anchor;
    std::optional<std::string> lastTapped;  // the free end of the selection, for the arrow keys
    int revision = 0;
    bool listFocused = false;
    std::optional<QString> message;
};

}  // namespace brivel
