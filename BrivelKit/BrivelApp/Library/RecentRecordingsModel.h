#pragma once
// The launcher's short menu of recordings: the newest few recordings of the recorder's folder
// (choosing one opens it in the editor through the recorder's hook), then the library and the
// folder itself.
//
// The list is never kept between showings: every reload lists the folder anew on a worker and
// replaces the items when it is back; a reload started later wins over an older one still under
// way. GUI thread only.

#include "RecordingEntry.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>

#include <functional>

namespace brivel {

class RecorderViewModel;

class RecentRecordingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("BrivelApp/RecordingControl/RecorderViewModel.h")
    // Source of the recordings folder and of the hook that opens the editor.
    Q_PROPERTY(brivel::RecorderViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    // One map per recording, newest first: "label" (title, and " · " with the duration when it is
    // known) and "url" (the package).
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
public:
    // Opens a folder in the desktop's file manager; GUI thread.
    using OpenFolder = std::function<void(const QUrl& folder)>;

    explicit RecentRecordingsModel(QObject* parent = nullptr);
    RecentRecordingsModel(OpenFolder openFolder, QObject* parent = nullptr);
    ~RecentRecordingsModel() override;

    RecorderViewModel* viewModel() const { return recorder; }
    void setViewModel(RecorderViewModel* model);
    QVariantList items() const { return shown; }

    // The recorder's folder; the default recordings folder while there is no recorder.
    QString directory() const;
    // "Demo · 1:15", or the title alone when the duration is not known.
    static QString label(const RecordingEntry& entry);

    // Lists the folder again on a worker.
    Q_INVOKABLE void reload();
    // Hands the package to the recorder's editor hook; nothing happens without one.
    Q_INVOKABLE void choose(const QUrl& package);
    // Creates the folder when it is missing (on a worker), then shows it in the file manager.
    Q_INVOKABLE void showInFileManager();

signals:
    void viewModelChanged();
    void itemsChanged();
    // After each applied listing (tests wait on it).
    void reloaded();
    // The folder was handed to the file manager.
    void folderShown();

private:
    QPointer<RecorderViewModel> recorder;
    OpenFolder openFolder;
    QVariantList shown;
    quint64 generation = 0;  // of the newest reload
};

}  // namespace brivel
