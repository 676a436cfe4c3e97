#pragma once
// What the export sheet does beside drawing the export's phase: the Drive section of a
// finished export (upload the file, follow the upload, copy its link once it is public,
// open the link), and revealing the file in the file manager.
//
// An upload belongs to one exported file. When a new export begins, an upload still
// running is cancelled and the controller's state cleared, and a link is copied only for
// the upload this sheet started for the file now on show, so an earlier upload never
// puts its link on the clipboard. Only http and https links are opened.
//
// GUI thread only.

#include "ExportViewModel.h"
#include "BrivelApp/Upload/GoogleDriveController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace brivel {

class ExportSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::ExportViewModel* exportModel READ exportModel WRITE setExportModel NOTIFY changed)
    Q_PROPERTY(brivel::GoogleDriveController* driveController READ driveController WRITE setDriveController NOTIFY changed)
    Q_PROPERTY(DriveSection driveSection READ driveSection NOTIFY changed)
    // The section's name for QML: "unavailable", "connect", "notSetUp", "upload", "running", "done", "failed".
    Q_PROPERTY(QString driveSectionName READ driveSectionName NOTIFY changed)
    Q_PROPERTY(double driveFraction READ driveFraction NOTIFY changed)
    Q_PROPERTY(QString driveFailure READ driveFailure NOTIFY changed)
    Q_PROPERTY(bool linkCopied READ linkCopied NOTIFY changed)

public:
    // unavailable: no Drive account service in this application.
    // notSetUp: this build has no Drive client, so no account can be connected.
    enum class DriveSection { unavailable, connect, notSetUp, upload, running, done, failed };
    Q_ENUM(DriveSection)

    using Clipboard = std::function<void(const QString&)>;
    using OpenURL = std::function<void(const QUrl&)>;
    using Reveal = std::function<void(const QString& file)>;

    explicit ExportSheetModel(QObject* parent = nullptr);
    // Tests hand in their own clipboard, browser and file manager.
    ExportSheetModel(Clipboard clipboard, OpenURL openURL, Reveal reveal, QObject* parent = nullptr);

    ExportViewModel* exportModel() const { return exports; }
    void setExportModel(ExportViewModel* model);
    GoogleDriveController* driveController() const { return drive; }
    void setDriveController(GoogleDriveController* controller);

    DriveSection driveSection() const;
    QString driveSectionName() const;
    double driveFraction() const;
    QString driveFailure() const;
    bool linkCopied() const { return copied; }

    // Uploads the exported file to Drive (also the retry after a failure).
    Q_INVOKABLE void uploadToDrive();
    Q_INVOKABLE void cancelDriveUpload();
    // Opens the uploaded file's link in the browser; anything but an http(s) link is refused.
    Q_INVOKABLE bool openLink();
    // Shows the exported file in the file manager.
    Q_INVOKABLE void showInFolder();

    static bool isOpenableLink(const QUrl& url);
    // Asks the desktop's file manager to show the file selected; opens its folder when none answers.
    static void revealInFileManager(const QString& file);

signals:
    void changed();

private:
    void exportPhaseChanged();
    void uploadChanged();
    bool uploadIsOurs() const;

    QPointer<ExportViewModel> exports;
    QPointer<GoogleDriveController> drive;
    std::optional<QString> uploadedFile;  // the file this sheet's upload is for
    bool copied = false;
    ExportViewModel::Phase lastPhase = ExportViewModel::Phase::idle;
    Clipboard clipboard;
    OpenURL openURL;
    Reveal reveal;
    QMetaObject::Connection exportConnection;
    QMetaObject::Connection driveConnection;
};

}  // namespace brivel
