#pragma once
// The Google Drive account's protocol and transfers, without any state of the interface: the
// sign-in through the browser with a loopback redirect (code exchange, account lookup, tokens
// stored), the token refresh, and the resumable upload of a file with its reader permission and
// web link. Every operation blocks on the network and on the secret store: call it on a worker
// thread, one sign-in and one upload at a time, with a stop token that ends it early.

#include "CloudUpload/GoogleServices.h"
#include "CloudUpload/HTTPTransport.h"
#include "CloudUpload/PKCE.h"
#include "CloudUpload/StoredTokens.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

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
        uploadRejected,      // Drive refused a chunk; `detail` is its message (for the log)
    };
    Kind kind;
    QString detail;

    // "drive.<case>" for the cases that have a text of their own; empty for the others.
    QString key() const;
};

class GoogleDriveClient {
public:
    struct Authorization {
        QString code;
        QString redirectURI;
    };
    // Shows the provider's consent page through `openURL` and waits for the redirect, whose page
    // answers with `pageText`. Throws GoogleDriveError.
    using Authorizer = std::function<Authorization(const QString& clientID, const QString& challenge,
                                                   const QString& state, const QString& pageText,
                                                   const std::function<void(QUrl)>& openURL, std::stop_token stop)>;

    struct Dependencies {
        std::function<std::optional<QString>()> clientSecretProvider;
        std::shared_ptr<HTTPTransport> transport;
        std::shared_ptr<TokenStoring> tokens;
        Authorizer authorizer;                                       // live: loopbackAuthorizer
        std::function<void(int retry, std::stop_token)> retryDelay;  // live: waitBeforeRetry
        std::function<QDateTime()> now;                              // UTC
        PKCE::SecureRandom secureRandom;                             // live: PKCE::kernelRandom
        std::function<void(const QString&)> log;                     // English log lines
        GoogleServices services;
    };

    // How far an upload has come: the bytes Drive acknowledged.
    struct UploadProgress {
        qint64 bytesSent = 0;
        qint64 bytesTotal = 0;
        double secondsLeft = -1;  // -1 until there is an estimate
    };

    explicit GoogleDriveClient(Dependencies dependencies);

    // The stored account, if any. These and the stores below go one at a time.
    std::optional<StoredTokens> loadTokens();
    void removeTokens();

    // Signs in through the browser (`pageText` answers it once the redirect arrived), exchanges
    // the code, reads the account's address and stores the tokens; returns that address. Throws
    // GoogleDriveError.
    QString signIn(const QString& clientID, const QString& pageText, const std::function<void(QUrl)>& openURL,
                   std::stop_token stop);

    // Uploads the file with `tokens` (refreshed and stored again as needed), makes it readable by
    // anyone with the link and returns its web link. `progress` follows Drive's acknowledgements
    // (its total is set once the file's size is known); `reported` is called after each of them.
    // Throws GoogleDriveError, leaving `progress` where the upload stopped.
    QString upload(StoredTokens tokens, const QString& path, const QString& name, const QString& clientID,
                   UploadProgress& progress, const std::function<void()>& reported, std::stop_token stop);

    // The sign-in through a listener on the loopback interface, to which the consent page of
    // `services` sends the browser back; gives up after `timeout` without the redirect.
    static Authorizer loopbackAuthorizer(GoogleServices services,
                                         std::chrono::milliseconds timeout = std::chrono::minutes(3));
    // The wait before retry number `retry` (1, 2, …): min(retry, 5) x 0.5 s, ended at once by a stop.
    static void waitBeforeRetry(int retry, std::stop_token stop);
    // The Drive v3 address of a file's sub-resource, with the id percent-encoded as one path segment.
    static QUrl fileURL(const GoogleServices& services, const QString& fileID, const QString& suffix);

private:
    std::optional<QString> storeSave(const StoredTokens& tokens);
    QString fetchEmail(const QString& accessToken, std::stop_token stop);
    StoredTokens refreshAndPersist(const StoredTokens& stored, const QString& clientID, std::stop_token stop);
    QString finishUpload(const QString& fileID, StoredTokens& tokens, const QString& clientID, std::stop_token stop);
    HTTPReply send(const HTTPRequest& request, std::optional<QByteArray> body, std::stop_token stop);
    QDateTime now() const;
    void log(const QString& line) const;

    Dependencies deps;
    std::mutex storeMutex;  // one secret-store call at a time
};

}  // namespace brivel
