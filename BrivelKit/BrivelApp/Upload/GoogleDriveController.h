#pragma once
// The user's Google Drive account for the whole process: sign-in through the browser with a
// loopback redirect, sign-out, and the upload of an exported video with a public link.
//
// Lives on the GUI thread; every property changes there. Reading the stored account, sign-in,
// upload and sign-out run one after another, in the order asked, on the controller's own queue
// through a GoogleDriveClient (network, secret store and file reads never touch the GUI thread)
// and post their results back. A new sign-in or upload stops the one before it without waiting
// for it. Destroying the controller stops both and joins the queue.

#include "CloudUpload/GoogleDriveClient.h"
#include "Foundation/SerialQueue.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace brivel {

class GoogleDriveController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one Google Drive controller")
    Q_PROPERTY(ConnectionState connectionState READ connectionState NOTIFY connectionChanged)
    Q_PROPERTY(QString email READ email NOTIFY connectionChanged)
    Q_PROPERTY(QString connectError READ connectError NOTIFY connectionChanged)
    Q_PROPERTY(UploadState uploadState READ uploadState NOTIFY uploadChanged)
    Q_PROPERTY(double uploadFraction READ uploadFraction NOTIFY uploadChanged)
    Q_PROPERTY(qint64 uploadBytesSent READ uploadBytesSent NOTIFY uploadChanged)
    Q_PROPERTY(qint64 uploadBytesTotal READ uploadBytesTotal NOTIFY uploadChanged)
    Q_PROPERTY(double uploadSecondsLeft READ uploadSecondsLeft NOTIFY uploadChanged)
    Q_PROPERTY(QString uploadLink READ uploadLink NOTIFY uploadChanged)
    Q_PROPERTY(QString uploadFailure READ uploadFailure NOTIFY uploadChanged)

public:
    enum class ConnectionState { disconnected, connecting, connected, missingClientID };
    Q_ENUM(ConnectionState)
    enum class UploadState { none, running, done, failed };
    Q_ENUM(UploadState)

    using Authorization = GoogleDriveClient::Authorization;
    // Runs on the sign-in worker (see GoogleDriveClient::Authorizer).
    using Authorizer = GoogleDriveClient::Authorizer;

    // The client's services, the client ID and the browser, each required
    // (makeLiveGoogleDriveDependencies fills them).
    struct Dependencies : GoogleDriveClient::Dependencies {
        // Called from the workers too; an empty text counts as none.
        std::function<std::optional<QString>()> clientIDProvider;
        std::function<void(QUrl)> openURL;  // on the GUI thread

        // The names of the required fields left empty.
        std::vector<const char*> unset() const;
    };

    // Reads the stored account on a worker; `ready()` tells when the state reflects it. Throws
    // std::invalid_argument when a required dependency is empty.
    explicit GoogleDriveController(Dependencies dependencies, QObject* parent = nullptr);
    ~GoogleDriveController() override;

    ConnectionState connectionState() const { return state; }
    QString email() const { return accountEmail; }
    QString connectError() const;
    UploadState uploadState() const { return upload.state; }
    double uploadFraction() const { return upload.fraction; }
    qint64 uploadBytesSent() const { return upload.bytesSent; }
    qint64 uploadBytesTotal() const { return upload.bytesTotal; }
    double uploadSecondsLeft() const { return upload.secondsLeft; }
    QString uploadLink() const { return upload.link; }
    QString uploadFailure() const;
    bool isReady() const { return ready; }

    // Signs in through the browser; the outcome shows in connectionState and connectError.
    // Ignored until the stored account has been read (isReady).
    Q_INVOKABLE void connectAccount();
    // Forgets the account (stored tokens deleted) from any state.
    Q_INVOKABLE void disconnectAccount();
    Q_INVOKABLE void resetUpload();
    // Uploads the file, makes it readable by anyone with the link and publishes the link. A new
    // upload cancels one still running; results of an older upload are never published.
    Q_INVOKABLE void uploadFile(const QString& path, const QString& name);
    Q_INVOKABLE void cancelUpload();

signals:
    void connectionChanged();
    void uploadChanged();
    void readyChanged();

private:
    struct UploadProgress {
        UploadState state = UploadState::none;
        double fraction = 0;
        qint64 bytesSent = 0;
        qint64 bytesTotal = 0;
        double secondsLeft = -1;
        QString link;
        QString failureKey;
    };

    void runUpload(quint64 generation, const QString& path, const QString& name, const QString& clientID,
                   std::stop_token stop);
    std::optional<QString> clientID() const;

    // Posting from a worker to the GUI thread.
    void post(std::function<void()> work);
    void publishUpload(quint64 generation, UploadProgress progress);

    Dependencies deps;
    ConnectionState state = ConnectionState::disconnected;
    QString accountEmail;
    QString connectErrorKey;
    UploadProgress upload;
    bool ready = false;
    quint64 uploadGeneration = 0;
    quint64 connectGeneration = 0;
    GoogleDriveClient client;
    std::stop_source connectStop;  // the newest sign-in's
    std::stop_source uploadStop;   // the newest upload's
    SerialQueue worker{"upload.drive"};  // last member: joined first, while what its work uses stands
};

}  // namespace brivel
