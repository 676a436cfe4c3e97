#pragma once
// The accounts page: the Google Drive card over the process's one GoogleDriveController (its
// connection row, the error of the last sign-in, connect, and disconnect behind a confirmation).
// The page keeps no account data: everything comes from the controller as it changes. The
// Brivel Cloud card is an embedded cloud sheet with a model of its own. GUI thread only.

#include "BrivelApp/Upload/GoogleDriveController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brivel {

class AccountsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::GoogleDriveController* driveController READ driveController WRITE setDriveController NOTIFY
                   changed)
    // "reading" (the stored account is being read), "disconnected", "connecting",
    // "missingClientID" or "connected": which connection row shows.
    Q_PROPERTY(QString driveRow READ driveRow NOTIFY changed)
    Q_PROPERTY(QString connectedAsText READ connectedAsText NOTIFY changed)
    Q_PROPERTY(QString connectError READ connectError NOTIFY changed)
    Q_PROPERTY(bool showDisconnectConfirm READ showDisconnectConfirm NOTIFY changed)

public:
    explicit AccountsScreenModel(QObject* parent = nullptr);

    GoogleDriveController* driveController() const { return controller; }
    void setDriveController(GoogleDriveController* controller);

    QString driveRow() const;
    QString connectedAsText() const;
    QString connectError() const;
    bool showDisconnectConfirm() const { return confirming; }

    // Starts the sign-in; the page does not wait for it, and its outcome shows whenever the
    // page is shown again.
    Q_INVOKABLE void connectDrive();
    Q_INVOKABLE void requestDisconnect();
    Q_INVOKABLE void confirmDisconnect();
    Q_INVOKABLE void cancelDisconnect();

signals:
    void changed();

private:
    QPointer<GoogleDriveController> controller;
    QMetaObject::Connection watch;
    QMetaObject::Connection readyWatch;
    bool confirming = false;
};

}  // namespace brivel
