/*
 * Signs a user into Google Drive and uploads a file there, ending with a public link. Sign-in runs
 * OAuth with PKCE: an authorizer gets the authorization code, by default through a loopback
 * redirect. The code is exchanged for tokens, the user's e-mail is fetched, and the tokens are
 * saved. An upload takes the stored tokens and refreshes them when they have expired or are
 * refused. It opens a resumable session, sends the file chunk by chunk with retries and stall
 * detection, then makes the file readable by anyone and reads its link. Every failure leaves as a
 * thrown GoogleDriveError, and every token-store access holds one mutex.
 */
#include "GoogleDriveClient.h"

#include "CloudUpload/LoopbackServer.h"
#include "CloudUpload/OAuthFlow.h"
#include "CloudUpload/ResumableUpload.h"
#include "CloudUpload/TokenResponse.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <algorithm>

namespace brivel {
namespace {

using Kind = GoogleDriveError::Kind;

// Each failure path leaves through this throw; being noreturn lets callers use it where a value is
// expected, as at the end of fetchEmail.
[[noreturn]] void fail(Kind kind, QString detail = {}) { throw GoogleDriveError{kind, std::move(detail)}; }

// Yields nothing for malformed JSON and for valid JSON whose top level is not an object, such as
// an array.
std::optional<QJsonObject> jsonObject(const QByteArray& body) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// Only these transport faults lead to the same chunk being sent again; any other ends the upload
// as a transport failure.
bool isRetriable(HTTPTransportError::Kind kind) {
    using K = HTTPTransportError::Kind;
    return kind == K::networkConnectionLost || kind == K::timedOut || kind == K::cannotConnectToHost ||
           kind == K::notConnectedToInternet;
}

// Turns a pending stop request into the cancelled error, so cancellation wins over whatever step
// would come next.
void checkStop(const std::stop_token& stop) {
    if (stop.stop_requested()) fail(Kind::cancelled);
}

// A server that answers "continue from" without ever moving forward would make the upload
// resend forever; this many such answers in a row end it.
constexpr int maxStalledReplies = 3;
// A chunk is sent once plus at most this many retries, so the fourth retryable fault on one chunk
// ends the upload.
constexpr int maxRetriesPerChunk = 3;

}  // namespace

// Maps each kind to a message key; cancellation, transport and random-source failures return an
// empty key.
QString GoogleDriveError::key() const {
    switch (kind) {
    case Kind::authorizationFailed: return QStringLiteral("drive.authorizationFailed");
    case Kind::authorizationTimedOut: return QStringLiteral("drive.authorizationTimedOut");
    case Kind::tokenExchangeFailed: return QStringLiteral("drive.tokenExchangeFailed");
    case Kind::refreshFailed: return QStringLiteral("drive.refreshFailed");
    case Kind::emailFailed: return QStringLiteral("drive.emailFailed");
    case Kind::permissionFailed: return QStringLiteral("drive.permissionFailed");
    case Kind::linkFailed: return QStringLiteral("drive.linkFailed");
    case Kind::fileUnreadable: return QStringLiteral("drive.fileUnreadable");
    case Kind::uploadInitFailed: return QStringLiteral("drive.uploadInitFailed");
    case Kind::uploadFailedAfterRetries: return QStringLiteral("drive.uploadFailedAfterRetries");
    case Kind::keychainSaveFailed: return QStringLiteral("drive.keychainSaveFailed");
    case Kind::timedOut: return QStringLiteral("drive.timedOut");
    case Kind::uploadRejected: return QStringLiteral("drive.uploadRejected");
    case Kind::cancelled:
    case Kind::transport:
    case Kind::randomSourceFailed: return {};
    }
    return {};
}

GoogleDriveClient::GoogleDriveClient(Dependencies dependencies) : deps(std::move(dependencies)) {}

QDateTime GoogleDriveClient::now() const {
    return deps.now();
}

void GoogleDriveClient::log(const QString& line) const {
    if (deps.log) deps.log(line);
}

std::optional<StoredTokens> GoogleDriveClient::loadTokens() {
    // Each access to the token store holds storeMutex, so load, save and remove never overlap.
    std::lock_guard lock(storeMutex);
    return deps.tokens->load();
}

void GoogleDriveClient::removeTokens() {
    std::lock_guard lock(storeMutex);
    deps.tokens->remove();
}

std::optional<QString> GoogleDriveClient::storeSave(const StoredTokens& tokens) {
    std::lock_guard lock(storeMutex);
    return deps.tokens->save(tokens);
}

// Waits 500 ms times the retry number, capped at 5 (2.5 s at most; retry 2 waits 1 s), polling
// every 10 ms so a stop request ends the wait early.
void GoogleDriveClient::waitBeforeRetry(int retry, std::stop_token stop) {
    const auto wait = std::chrono::milliseconds(500) * std::clamp(retry, 0, 5);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!stop.stop_requested() && elapsed.elapsed() < wait.count()) QThread::msleep(10);
}

// Percent-encodes the id so a slash or question mark in it stays inside one path segment;
// StrictMode makes a malformed result invalid, which finishUpload checks.
QUrl GoogleDriveClient::fileURL(const GoogleServices& services, const QString& fileID, const QString& suffix) {
    return QUrl(services.driveOrigin + QStringLiteral("/drive/v3/files/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(fileID)) + suffix,
                QUrl::StrictMode);
}

// Turns transport errors into GoogleDriveError: a cancelled send, or any error while a stop is
// requested, becomes cancelled, a timeout becomes timedOut, anything else becomes transport with
// its message. Every HTTP status, including errors, is returned to the caller.
HTTPReply GoogleDriveClient::send(const HTTPRequest& request, std::optional<QByteArray> body, std::stop_token stop) {
    HTTPResult result = deps.transport->send(request, std::move(body), stop);
    if (auto* error = std::get_if<HTTPTransportError>(&result)) {
        if (error->kind == HTTPTransportError::Kind::cancelled || stop.stop_requested()) fail(Kind::cancelled);
        fail(error->kind == HTTPTransportError::Kind::timedOut ? Kind::timedOut : Kind::transport, error->message);
    }
    return std::get<HTTPReply>(std::move(result));
}

// --- sign-in -------------------------------------------------------------------------------

QString GoogleDriveClient::signIn(const QString& clientID, const QString& pageText,
                                  const std::function<void(QUrl)>& openURL, std::stop_token stop) {
    // Two independent random values: the PKCE verifier, whose challenge goes to the authorizer,
    // and the state that ties the redirect to this sign-in; either one failing aborts before any
    // page is opened.
    const PKCE::SecureRandom& random = deps.secureRandom;
    const auto madeVerifier = PKCE::generateVerifier(random);
    const auto madeState = PKCE::generateVerifier(random);
    if (!madeVerifier || !madeState) fail(Kind::randomSourceFailed);
    const QString& verifier = *madeVerifier;
    const QString challenge = PKCE::challenge(verifier);
    const QString& oauthState = *madeState;
    const Authorization authorization = deps.authorizer(clientID, challenge, oauthState, pageText, openURL, stop);
    // A stop during authorization ends here, before the code is exchanged.
    checkStop(stop);

    // The token request carries the redirect address the authorization used; a client secret is
    // added only when a provider is given and returns one.
    const OAuthConfig config{clientID, authorization.redirectURI,
                             deps.clientSecretProvider ? deps.clientSecretProvider() : std::nullopt};
    const HTTPReply reply = send(OAuthFlow::tokenRequest(config, authorization.code, verifier, deps.services),
                                 std::nullopt, stop);
    if (reply.status != 200) fail(Kind::tokenExchangeFailed);
    const auto token = TokenResponse::parse(reply.body);
    // A reply without a refresh token is refused, because refreshAndPersist later needs
    // stored.refresh.
    if (!token || !token->refreshToken) fail(Kind::tokenExchangeFailed);

    const QString email = fetchEmail(token->accessToken, stop);
    // Expiry is now plus expiresIn seconds, so 3600 gives one hour from now.
    const StoredTokens tokens{token->accessToken, *token->refreshToken, now().addSecs(token->expiresIn), email};
    // Checked before saving, so a sign-in cancelled this late does not overwrite the stored
    // tokens.
    checkStop(stop);
    // The store's error text goes only to the log; the caller sees keychainSaveFailed.
    if (const auto error = storeSave(tokens)) {
        log(QStringLiteral("GoogleDriveController.connect: the secret store refused the tokens: ") + *error);
        fail(Kind::keychainSaveFailed);
    }
    return email;
}

GoogleDriveClient::Authorizer GoogleDriveClient::loopbackAuthorizer(GoogleServices services,
                                                                    std::chrono::milliseconds timeout) {
    return [services = std::move(services), timeout](const QString& clientID, const QString& challenge,
                                                     const QString& oauthState, const QString& pageText,
                                                     const std::function<void(QUrl)>& openURL,
                                                     std::stop_token stop) -> Authorization {
        LoopbackServer server(pageText);
        QString listenError;
        const auto port = server.start(&listenError);
        if (!port) fail(Kind::transport, QStringLiteral("loopback listener: ") + listenError);
        const QString redirectURI = QStringLiteral("http://127.0.0.1:%1").arg(*port);
        openURL(OAuthFlow::authorizationURL(OAuthConfig{clientID, redirectURI, std::nullopt}, challenge, oauthState,
                                            services));

        // Only the redirect of this sign-in ends the wait: an icon request or a stale tab's
        // redirect with another state is answered and ignored.
        const auto line = server.awaitRedirect(
            timeout,
            [&oauthState](const QString& requestLine) { return OAuthFlow::redirectState(requestLine) == oauthState; },
            stop);
        // Checked before the empty result, so a stopped wait reports cancellation rather than a
        // timeout.
        checkStop(stop);
        if (!line) fail(Kind::authorizationTimedOut);
        server.stop();
        const auto code = OAuthFlow::parseRedirect(*line, oauthState);
        if (!code) fail(Kind::authorizationFailed);
        return {*code, redirectURI};
    };
}

// Asks Drive for the user behind this access token; a non-200 status, a body that is not an
// object, or a missing string emailAddress all end as emailFailed.
QString GoogleDriveClient::fetchEmail(const QString& accessToken, std::stop_token stop) {
    HTTPRequest request;
    request.url = QUrl(deps.services.driveOrigin + QStringLiteral("/drive/v3/about?fields=user"));
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    const HTTPReply reply = send(request, std::nullopt, stop);
    if (reply.status == 200) {
        if (const auto object = jsonObject(reply.body)) {
            const auto user = object->value(QStringLiteral("user"));
            const auto email = user.toObject().value(QStringLiteral("emailAddress"));
            if (user.isObject() && email.isString()) return email.toString();
        }
    }
    fail(Kind::emailFailed);
}

// --- upload --------------------------------------------------------------------------------

StoredTokens GoogleDriveClient::refreshAndPersist(const StoredTokens& stored, const QString& clientID,
                                                  std::stop_token stop) {
    // Refresh requests carry no redirect address, only the client id and the optional secret.
    const OAuthConfig config{clientID, QString(),
                             deps.clientSecretProvider ? deps.clientSecretProvider() : std::nullopt};
    const HTTPReply reply = send(OAuthFlow::refreshRequest(config, stored.refresh, deps.services), std::nullopt, stop);
    // A non-200 status and an unparsable body both end as refreshFailed.
    const auto token = reply.status == 200 ? TokenResponse::parse(reply.body) : std::nullopt;
    if (!token) fail(Kind::refreshFailed);
    // The service may omit a new refresh token, and then the old one is kept; the e-mail is always
    // carried over.
    const StoredTokens fresh{token->accessToken, token->refreshToken.value_or(stored.refresh),
                             now().addSecs(token->expiresIn), stored.email};
    // Unlike sign-in, a failed save here only logs: the fresh tokens are still returned and used
    // for this upload.
    if (const auto error = storeSave(fresh)) {
        log(QStringLiteral("GoogleDriveController: failed to persist refreshed tokens to the secret store: ") + *error);
    }
    return fresh;
}

// Makes sure the token is valid, opens a resumable session, and sends the file from whatever
// offset the service confirms. Progress is updated and reported after each confirmed chunk, and
// the final file id is handed to finishUpload.
QString GoogleDriveClient::upload(StoredTokens tokens, const QString& path, const QString& name,
                                  const QString& clientID, UploadProgress& progress,
                                  const std::function<void()>& reported, std::stop_token stop) {
    // A token that expires at or before now is refreshed before the session is opened.
    if (tokens.expiryDate <= now()) tokens = refreshAndPersist(tokens, clientID, stop);

    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isReadable()) fail(Kind::fileUnreadable);
    const qint64 total = info.size();
    progress.bytesTotal = total;
    // Only a .mov suffix, in any letter case, is declared QuickTime; every other file is declared
    // MP4.
    const QString mimeType = info.suffix().toLower() == QLatin1String("mov") ? QStringLiteral("video/quicktime")
                                                                             : QStringLiteral("video/mp4");

    const auto openSession = [&] {
        return send(ResumableUpload::initRequest(tokens.access, name, mimeType, deps.services), std::nullopt, stop);
    };
    HTTPReply opened = openSession();
    // Drive refused the access token before it expired (revoked, or a clock ahead of ours):
    // one refresh, as for an expired one, and the session is asked for again.
    if (opened.status == 401) {
        tokens = refreshAndPersist(tokens, clientID, stop);
        opened = openSession();
    }
    if (opened.status != 200) fail(Kind::uploadInitFailed);
    const auto location = ResumableUpload::headerValue(opened.headers, QStringLiteral("Location"));
    // StrictMode makes malformed header text an invalid URL instead of being parsed leniently; a
    // Location header that is absent, empty or invalid ends as uploadInitFailed.
    const QUrl sessionURL(location.value_or(QString()), QUrl::StrictMode);
    if (!location || location->isEmpty() || !sessionURL.isValid()) fail(Kind::uploadInitFailed);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) fail(Kind::fileUnreadable);
    checkStop(stop);

    // The clock starts after the session opens, so the time estimate covers only chunk sending.
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 offset = 0;
    int stalledReplies = 0;
    std::optional<QString> fileID;
    while (!fileID) {
        // Each chunk is read afresh at the confirmed offset, so if the service kept fewer bytes
        // than were sent, the rest is sent again.
        if (!file.seek(offset)) fail(Kind::transport, QStringLiteral("seek failed: ") + file.errorString());
        const QByteArray chunk = file.read(ResumableUpload::chunkSize);
        // An empty read means the file ran out while no file id has come back, so the upload ends.
        if (chunk.isEmpty()) fail(Kind::uploadFailedAfterRetries);
        checkStop(stop);

        // attempts and refreshed reset for each chunk, giving every chunk its own three retries
        // and one token refresh.
        int attempts = 0;
        bool refreshed = false;
        bool nextChunk = false;
        while (!nextChunk && !fileID) {
            HTTPResult result =
                deps.transport->send(ResumableUpload::chunkRequest(sessionURL, chunk, offset, total), chunk, stop);
            std::optional<ChunkOutcome> outcome;
            if (auto* error = std::get_if<HTTPTransportError>(&result)) {
                if (error->kind == HTTPTransportError::Kind::cancelled || stop.stop_requested()) fail(Kind::cancelled);
                if (!isRetriable(error->kind)) fail(Kind::transport, error->message);
                log(QStringLiteral("GoogleDriveController.upload: chunk at %1 failed, will retry: %2")
                        .arg(offset)
                        .arg(error->message));
                outcome = ChunkOutcome::retrySameChunk();
            } else {
                const auto& reply = std::get<HTTPReply>(result);
                // interpret is given where this chunk ends: a 1 000-byte chunk at offset 4 000
                // gives 5 000.
                outcome = ResumableUpload::interpret(reply.status, reply.headers, reply.body, offset + chunk.size());
            }

            switch (outcome->kind) {
            case ChunkOutcome::Kind::continueFrom: {
                const qint64 next = outcome->offset;
                progress.bytesSent = next;
                const double seconds = elapsed.elapsed() / 1000.0;
                // Remaining time scales the elapsed time by bytes left over bytes sent: 40 of 100
                // MB in 20 s gives 60 × 20 / 40 = 30 s. The value is -1 until some bytes have been
                // confirmed and some time has passed.
                progress.secondsLeft =
                    next > 0 && seconds > 0 ? std::max(0.0, (total - next) * seconds / static_cast<double>(next)) : -1;
                reported();
                checkStop(stop);
                // A reply that does not move past the current offset counts as stalled; any
                // advance resets the count, and three stalls in a row end the upload.
                stalledReplies = next <= offset ? stalledReplies + 1 : 0;
                if (stalledReplies >= maxStalledReplies) fail(Kind::uploadFailedAfterRetries);
                offset = next;
                nextChunk = true;
                break;
            }
            case ChunkOutcome::Kind::done:
                // Ends both loops, and the file id goes on to sharing.
                fileID = outcome->text;
                break;
            case ChunkOutcome::Kind::failed:
                // fail never returns, so this case does not fall through into the next one.
                fail(Kind::uploadRejected, outcome->text);
            case ChunkOutcome::Kind::needsAuthRefresh:
                // A second refusal of the same chunk after its one refresh ends the upload;
                // otherwise the same chunk is sent again.
                if (refreshed) fail(Kind::refreshFailed);
                tokens = refreshAndPersist(tokens, clientID, stop);
                checkStop(stop);
                refreshed = true;
                break;
            case ChunkOutcome::Kind::retrySameChunk: {
                // The retry number runs 1, 2, 3 and is passed to the delay together with the stop
                // token.
                const int retry = attempts + 1;
                if (retry > maxRetriesPerChunk) fail(Kind::uploadFailedAfterRetries);
                deps.retryDelay(retry, stop);
                checkStop(stop);
                attempts = retry;
                break;
            }
            }
        }
    }
    file.close();
    return finishUpload(*fileID, tokens, clientID, stop);
}

// Makes the file readable by anyone, then reads its webViewLink. tokens is updated in place, so
// the link request uses whatever the permission step refreshed.
QString GoogleDriveClient::finishUpload(const QString& fileID, StoredTokens& tokens, const QString& clientID,
                                        std::stop_token stop) {
    // Each step refreshes expired tokens first and, on a 401, once more.
    const auto withReauth = [&](const std::function<HTTPReply(const QString& accessToken)>& request) {
        if (tokens.expiryDate <= now()) tokens = refreshAndPersist(tokens, clientID, stop);
        HTTPReply reply = request(tokens.access);
        if (reply.status == 401) {
            tokens = refreshAndPersist(tokens, clientID, stop);
            reply = request(tokens.access);
        }
        return reply;
    };

    const QUrl permissionURL = fileURL(deps.services, fileID, QStringLiteral("/permissions"));
    const QUrl linkURL = fileURL(deps.services, fileID, QStringLiteral("?fields=webViewLink"));
    // An id that yields invalid addresses ends as permissionFailed before any request is sent.
    if (!permissionURL.isValid() || !linkURL.isValid()) fail(Kind::permissionFailed);

    const HTTPReply permission = withReauth([&](const QString& accessToken) {
        HTTPRequest request;
        request.url = permissionURL;
        request.method = "POST";
        request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
        request.setHeader("Content-Type", "application/json; charset=UTF-8");
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("role"), QStringLiteral("reader")},
                                                          {QStringLiteral("type"), QStringLiteral("anyone")}})
                                    .toJson(QJsonDocument::Compact);
        return send(request, body, stop);
    });
    // Both 200 and 201 count as the permission having been created.
    if (permission.status != 200 && permission.status != 201) fail(Kind::permissionFailed);

    const HTTPReply linkReply = withReauth([&](const QString& accessToken) {
        HTTPRequest request;
        request.url = linkURL;
        request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
        return send(request, std::nullopt, stop);
    });
    // A non-200 reply, or one without a string webViewLink, ends as linkFailed.
    const auto object = jsonObject(linkReply.body);
    const auto link = object ? object->value(QStringLiteral("webViewLink")) : QJsonValue();
    if (linkReply.status != 200 || !link.isString()) fail(Kind::linkFailed);
    return link.toString();
}

}  // namespace brivel
