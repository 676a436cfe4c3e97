#pragma once
// The state and actions of the library screen: the listing of the recordings folder (on a worker),
// the search, the selection mode, deletion behind one confirmation, rename and the error alert.
//
// The list is never edited in memory: after a rename or a deletion the model acts on disk (on a
// worker) and lists the folder again. At most one listing is in effect: a newer reload makes the
// result of an older one be discarded, even when it arrives later. GUI thread only.

#include "RecordingListModel.h"

#include <QObject>
#include <QQmlEngine>
#include <QSet>

#include <deque>
#include <functional>
#include <vector>

namespace brivel {

class LibraryScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::RecordingListModel* recordings READ recordings CONSTANT)
    Q_PROPERTY(QString directory READ directory WRITE setDirectory NOTIFY directoryChanged)
    Q_PROPERTY(qint64 refreshToken READ refreshToken WRITE setRefreshToken NOTIFY refreshTokenChanged)
    // The package of the take being recorded (a local path; empty: none). It is no finished
    // recording yet, so it is not listed; a change lists the folder again.
    Q_PROPERTY(QString packageInProgress READ packageInProgress WRITE setPackageInProgress NOTIFY
                   packageInProgressChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY stateChanged)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY stateChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY stateChanged)
    Q_PROPERTY(bool isSelecting READ isSelecting NOTIFY stateChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY stateChanged)
    Q_PROPERTY(bool deletionIsPresented READ deletionIsPresented NOTIFY stateChanged)
    Q_PROPERTY(QString deletionTitle READ deletionTitle NOTIFY stateChanged)
    Q_PROPERTY(QString deletePermanentlyTitle READ deletePermanentlyTitle NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    // The alert's title: the recording could not be changed, or could not be opened.
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY stateChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY stateChanged)
public:
    explicit LibraryScreenModel(QObject* parent = nullptr);
    ~LibraryScreenModel() override;

    RecordingListModel* recordings() { return &list; }
    const RecordingListModel* recordings() const { return &list; }

    // The folder listed at each reload.
    QString directory() const { return folder; }
    void setDirectory(const QString& folder);

    qint64 refreshToken() const { return token; }
    void setRefreshToken(qint64 value);  // a change (not the first value) reloads
    QString packageInProgress() const { return inProgress; }
    void setPackageInProgress(const QString& package);

    bool isLoading() const { return loading; }
    bool hasEntries() const { return !all.empty(); }
    int visibleCount() const { return int(list.entries().size()); }
    const std::vector<RecordingEntry>& allEntries() const { return all; }
    QString query() const { return searchText; }
    void setQuery(const QString& query);
    bool isSelecting() const { return selecting; }
    int selectedCount() const { return int(selection.size()); }
    QSet<QUrl> selectedIds() const { return selection; }
    bool deletionIsPresented() const { return !pending.empty(); }
    QString deletionTitle() const;
    QString deletePermanentlyTitle() const;
    QString errorMessage() const { return error; }
    QString errorTitle() const;
    // A rename or deletion is running on the worker.
    bool isBusy() const { return fileWorkRunning || !queuedWork.empty(); }

    // Columns of the grid for a content width: at least one, 240-point cards 20 apart, 32 inset.
    Q_INVOKABLE static int columnCount(double width);
    // A localized text with one integer in it ("library.resultCount", "library.selectedCount").
    Q_INVOKABLE static QString formatCount(const QString& key, qint64 value);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void toggleSelecting();
    Q_INVOKABLE void toggleSelection(const QUrl& id);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void requestDeletion(const QUrl& id);
    Q_INVOKABLE void requestSelectedDeletion();
    Q_INVOKABLE void dismissDeletion();
    Q_INVOKABLE void deletePending(bool permanently);
    Q_INVOKABLE void rename(const QUrl& id, const QString& title);
    Q_INVOKABLE void revealInFileManager(const QUrl& id);
    Q_INVOKABLE void dismissError();
    // Opens the recording in the editor; a damaged package is not opened: the alert says why.
    Q_INVOKABLE void open(const QUrl& id);
    Q_INVOKABLE void recordNew() { emit recordNewRequested(); }
    // True the first time a card of this recording asks: it plays its entrance animation once.
    Q_INVOKABLE bool claimEntrance(const QUrl& id);

signals:
    void directoryChanged();
    void refreshTokenChanged();
    void packageInProgressChanged();
    void stateChanged();
    void openRequested(const QUrl& package);
    void recordNewRequested();
    // After each applied listing (tests and benchmarks wait on it).
    void reloaded();

private:
    struct FileOutcome {
        QString errorMessage;  // empty on success
    };
    void applyListing(std::vector<RecordingEntry> entries);
    void showVisible();
    void runFileWork(std::function<FileOutcome()> work);
    void startFileWork(std::function<FileOutcome()> work);
    const RecordingEntry* find(const QUrl& id) const;

    RecordingListModel list;
    QString folder;
    qint64 token = 0;
    QString inProgress;
    std::vector<RecordingEntry> all;  // the last applied listing
    QString searchText;
    bool loading = true;
    bool selecting = false;
    QSet<QUrl> selection;
    QSet<QUrl> animated;
    std::vector<RecordingEntry> pending;
    QString error;
    QString errorTitleKey = QStringLiteral("library.deleteError");
    quint64 generation = 0;  // of the newest reload
    bool fileWorkRunning = false;  // a file operation is on the worker pool
    std::deque<std::function<FileOutcome()>> queuedWork;
};

}  // namespace brivel
