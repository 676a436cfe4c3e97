#pragma once
// The editor page of the main window for one project: opens the project (EditorScreenModel),
// then builds the editor window's model over the loaded editor and player, and installs the
// page's teardown on the main window model so that leaving the editor saves and stops
// playback. The main window makes one host per opened project, given the application's
// `services` (the window model's `editorPages`); QML reads `screen` (loading, failure, leaving)
// and, once ready, `editorWindow`.
//
// GUI thread only.

#include "EditorPageServices.h"
#include "EditorScreenModel.h"
#include "EditorWindowModel.h"
#include "BrivelApp/Shell/MainWindowModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace brivel {

class EditorPageHost : public QObject, public QQmlParserStatus, public EditorLeaving {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(brivel::MainWindowModel* windowModel READ windowModel WRITE setWindowModel NOTIFY changed)
    Q_PROPERTY(QUrl project READ project WRITE setProject NOTIFY changed)
    // The playback engine, the sound output and each editor window's services; the page opens
    // nothing without them.
    Q_PROPERTY(brivel::EditorPageServices* services READ services WRITE setServices NOTIFY changed)
    // The application's Drive account, handed on to the export sheet (none: no Drive section).
    Q_PROPERTY(brivel::GoogleDriveController* driveController READ driveController WRITE setDriveController NOTIFY changed)
    Q_PROPERTY(brivel::EditorScreenModel* screen READ screen NOTIFY changed)
    Q_PROPERTY(brivel::EditorWindowModel* editorWindow READ editorWindow NOTIFY editorWindowChanged)
    // "loading", "ready", "failed" (with the reason in `message`) or "leaveSaveFailed" (leaving
    // was asked for and the edit could not be saved: the reason in `message`).
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The recording's title as the library shows it, for the bar while the project opens (read
    // off the GUI thread; empty until then).
    Q_PROPERTY(QString title READ title NOTIFY changed)

public:
    explicit EditorPageHost(QObject* parent = nullptr);
    ~EditorPageHost() override;

    MainWindowModel* windowModel() const { return window; }
    void setWindowModel(MainWindowModel* model);
    QUrl project() const { return projectUrl; }
    EditorPageServices* services() const { return pageServices; }
    void setServices(EditorPageServices* value);
    GoogleDriveController* driveController() const { return drive; }
    void setDriveController(GoogleDriveController* controller);
    void setProject(const QUrl& url);
    EditorScreenModel* screen() const { return screenModel.get(); }
    EditorWindowModel* editorWindow() const { return windowModelForEditor.get(); }
    QString phaseName() const;
    QString message() const { return screenModel ? screenModel->message() : QString(); }
    QString title() const { return projectTitle; }

    // The choices after a failed save on leaving: save again and go on, go on without saving, or
    // stay in the editor (the screen asked for is forgotten).
    Q_INVOKABLE void retryLeaving();
    Q_INVOKABLE void leaveWithoutSaving();
    Q_INVOKABLE void keepEditing();

    // Leaving the editor: saves the edit and stops playback (EditorScreenModel::leave).
    bool leave() override;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void editorWindowChanged();

private:
    void open();
    void screenPhaseChanged();

    QPointer<MainWindowModel> window;
    QUrl projectUrl;
    QPointer<EditorPageServices> pageServices;
    QPointer<GoogleDriveController> drive;
    bool complete = false;
    std::unique_ptr<EditorScreenModel> screenModel;
    std::unique_ptr<EditorWindowModel> windowModelForEditor;
    QString projectTitle;
};

}  // namespace brivel
