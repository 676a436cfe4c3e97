#pragma once
// The user's Google Drive account for the whole process: sign-in through the browser with a
// loopback redirect, sign-out, and the upload of an exported video with a public link.
//
// Lives on the GUI thread; every property changes there. Sign-in and upload run on worker
// threads of their own (network, secret store and file reads never touch the GUI thread) and
// post their results back. Destroying the controller cancels both and waits for them.

#include "CloudUpload/GoogleServices.h"
#include "CloudUpload/HTTPTransport.h"
#include "CloudUpload/PKCE.h"
#include "CloudUpload/StoredTokens.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace brivel {

// Why a sign-in or an upload stopped. The user's text is the localized text of `key()`.
struct GoogleDriveError {
    enum class Kind {
        authorizationFailed = 1,
        authorizationTimedOut,
        tokenExchangeFailed,
        refreshFailed,
        emailFailed,
        permissionFailed,
        linkFailed,
        fileUnreadable,
        uploadInitFailed,
        uploadFailedAfterRetries,
        keychainSaveFailed,
        timedOut,   // the service stopped answering (a stall is not a cancel)
        cancelled,  // the operation was cancelled
        transport,  // the request got no reply; `detail` says why (for the log)
        randomSourceFailed,  // no secure random bytes for the sign-in's verifier and state
    };
    Kind kind;
    QString detail;

    // "drive.<case>" for the cases that have a text of their own; empty for the others.
    QString key() const;
};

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

    struct Authorization {
        QString code;
        QString redirectURI;
    };
    // Runs on the sign-in worker: shows the provider's consent page through `openURL` and waits
    // for the redirect. Throws GoogleDriveError.
    using Authorizer = std::function<Authorization(const QString& clientID, const QString& challenge,
                                                   const QString& state, const std::function<void(QUrl)>& openURL,
                                                   std::stop_token stop)>;

    struct Dependencies {
        // Called from the workers too; an empty text counts as none.
        std::function<std::optional<QString>()> clientIDProvider;
        std::function<std::optional<QString>()> clientSecretProvider;
        std::shared_ptr<HTTPTransport> transport;
        std::shared_ptr<TokenStoring> tokens;
        std::function<void(QUrl)> openURL;                       // on the GUI thread
        Authorizer authorizer;                                   // none: the loopback sign-in
        std::function<void(int retry, std::stop_token)> retryDelay;  // none: min(retry, 5) x 0.5 s
        std::function<QDateTime()> now;                          // none: the current UTC time
        PKCE::SecureRandom secureRandom;                         // none: the kernel's random source
        std::function<void(const QString&)> log;                 // English log lines
        GoogleServices services;
        std::chrono::milliseconds authorizationTimeout{180'000};
    };

    // Reads the stored account on a worker; `ready()` tells when the state reflects it.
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

    // The wait before retry number `retry` (1, 2, …): min(retry, 5) x 0.5 s, ended at once by a stop.
    static void defaultRetryDelay(int retry, std::stop_token stop);
    // The Drive v3 address of a file's sub-resource, with the id percent-encoded as one path segment.
    static QUrl fileURL(const GoogleServices& services, const QString& fileID, const QString& suffix);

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
        QString failureArgument;
    };

    // Worker side; these throw GoogleDriveError.
    Authorization liveAuthorize(const QString& clientID, const QString& challenge, const QString& oauthState,
                                const QString& pageText, const std::function<void(QUrl)>& openURL,
                                std::stop_token stop);
    std::optional<StoredTokens> storeLoad();
    std::optional<QString> storeSave(const StoredTokens& tokens);
    QString fetchEmail(const QString& accessToken, std::stop_token stop);
    StoredTokens refreshAndPersist(const StoredTokens& stored, const QString& clientID, std::stop_token stop);
    void runUpload(quint64 generation, const QString& path, const QString& name, const QString& clientID,
                   std::stop_token stop);
    QString finishUpload(const QString& fileID, StoredTokens& tokens, const QString& clientID, std::stop_token stop);
    HTTPReply send(const HTTPRequest& request, std::optional<QByteArray> body, std::stop_token stop);
    std::optional<QString> clientID() const;
    QDateTime now() const;
    void log(const QString& line) const;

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
    std::mutex storeMutex;  // one secret-store call at a time
    std::jthread loadWorker;
    std::jthread storeWorker;
    std::jthread connectWorker;
    std::jthread uploadWorker;
};

}  // namespace brivel
