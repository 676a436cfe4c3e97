/*
 * Runs the client for the cloud service: signing in and out, and uploading an MP4 and turning it
 * into a share link. Each operation runs on one worker thread held by start(), while every field
 * the interface reads (busy, signedIn, statusText, shareLink, progress) is changed only in work
 * that post() queues to the GUI thread, followed by changed(). request() builds each call from the
 * origin and the session cookie, maps transport errors and non-2xx replies to a thrown Failure,
 * and drops the session on 401. runUpload() creates the video, uploads the file to the address it
 * gets back, finalizes it and shares it, deleting the created video if any later step fails.
 */
#include "BrivelCloud.h"

#include "CloudUpload/GoogleServices.h"
#include "CloudUpload/ResumableUpload.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QPointer>
#include <QNetworkCookie>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

namespace brivel {
namespace {

// Thrown Failures carry the message shown as status; the two flags mark a cancel and a time-out,
// which callers turn into their own wording.
[[noreturn]] void fail(QString message) { throw BrivelCloud::Failure{std::move(message), false}; }

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString& text, int count) {
    // Grapheme boundaries keep a title from splitting an accented letter or an emoji sequence in
    // half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() >= 0) ++seen;
    // Each toNextBoundary() moves to the end of one more grapheme. For "abcd" and count 2 the
    // position ends at 2, giving "ab"; for "ab" and count 3 the finder runs out after two, so the
    // whole text comes back.
    return seen < count ? text : text.left(finder.position());
}

// A request that got no reply: a stop is a cancellation, silence a time-out; the others say
// what happened to the connection.
[[noreturn]] void failTransport(const HTTPTransportError& error) {
    using Kind = HTTPTransportError::Kind;
    // The cancel and time-out cases throw without a message; the callers (signIn, runUpload)
    // choose the status text from the flags.
    switch (error.kind) {
    case Kind::cancelled: throw BrivelCloud::Failure{{}, true, false};
    case Kind::timedOut: throw BrivelCloud::Failure{{}, false, true};
    case Kind::badServerResponse: fail(QStringLiteral("Invalid server response."));
    case Kind::networkConnectionLost: fail(QStringLiteral("The connection to Brivel Cloud was lost. Please retry."));
    case Kind::cannotConnectToHost:
    case Kind::notConnectedToInternet:
        fail(QStringLiteral("Brivel Cloud cannot be reached. Check your connection and retry."));
    // An unclassified error ends at the general message below.
    case Kind::other: break;
    }
    // The network library's own words went to the log (request()).
    fail(QStringLiteral("Brivel Cloud cannot be reached. Check your connection and retry."));
}

QJsonObject parseObject(const QByteArray& body) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(body, &error);
    // Malformed JSON throws; well-formed JSON that is not an object gives an empty object, so the
    // callers' lookups find nothing.
    if (error.error != QJsonParseError::NoError) fail(QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
    return document.isObject() ? document.object() : QJsonObject();
}

}  // namespace

QUrl BrivelCloud::defaultOrigin() {
    const QString configured = qEnvironmentVariable("BRIVEL_CLOUD_ORIGIN");
    // An empty variable, or one acceptedServiceOrigin() refuses, leaves the built-in origin.
    const auto accepted = configured.isEmpty() ? std::nullopt : acceptedServiceOrigin(configured);
    return QUrl(accepted.value_or(QStringLiteral("https://cloud.brivel.app")));
}

QString BrivelCloud::defaultStorageHostSuffix() {
    const QString configured = qEnvironmentVariable("BRIVEL_CLOUD_STORAGE_SUFFIX");
    // The suffix is matched by validateUploadURL() against the host of each upload address the
    // service returns.
    return configured.isEmpty() ? QStringLiteral(".r2.cloudflarestorage.com") : configured;
}

namespace {

BrivelCloud::Dependencies required(BrivelCloud::Dependencies d) {
    std::string unset;
    // Each of the six required dependencies that is missing is named, so a client made without
    // transport and log fails with "BrivelCloud is made without transport log".
    for (const auto& [name, given] : {std::pair{"origin", d.origin.isValid()}, std::pair{"transport", bool(d.transport)},
                                      std::pair{"fileUpload", bool(d.fileUpload)}, std::pair{"store", bool(d.store)},
                                      std::pair{"log", bool(d.log)}, std::pair{"clock", bool(d.clock)}})
        if (!given) unset += std::string(" ") + name;
    if (!unset.empty()) throw std::invalid_argument("BrivelCloud is made without" + unset);
    return d;
}

}  // namespace

double BrivelCloud::steadySeconds() {
    // Seconds of the steady clock, which never goes back, as a double.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The tick emits changed() each second so that secondsLeft() is read again while an upload runs,
// even between progress reports.
BrivelCloud::BrivelCloud(Dependencies dependencies, QObject* parent) : QObject(parent), deps(required(std::move(dependencies))) {
    paceTick.setInterval(1000);
    connect(&paceTick, &QTimer::timeout, this, &BrivelCloud::changed);
    worker = std::jthread([this](std::stop_token) {
        // The keyring read runs on the worker so the constructor does not wait for it; ready and
        // signedIn change only once it has finished.
        cookie = deps.store->load();
        const bool stored = cookie.has_value();
        post([this, stored] {
            signedIn = stored;
            ready = true;
            emit changed();
        });
    });
}

BrivelCloud::~BrivelCloud() {
    // A stop lets work that passed its token to the transport end early; the join then waits for
    // it, so no work outlives the object.
    worker.request_stop();
    if (worker.joinable()) worker.join();
}

// Queued on the application object, not on the client: the work checks that the client still
// exists when it runs, on the GUI thread, where the client cannot go away meanwhile.
void BrivelCloud::post(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to run the work, and it is dropped.
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [self = QPointer<BrivelCloud>(this), work = std::move(work)] {
            // The QPointer becomes null once the client is destroyed, and the queued work is then
            // skipped.
            if (self) work();
        },
        Qt::QueuedConnection);
}

void BrivelCloud::setStatus(const QString& text) {
    post([this, text] {
        statusText = text;
        emit changed();
    });
}

void BrivelCloud::start(std::function<void(std::stop_token)> work) {
    // busy is set on the caller's thread before the worker exists, so a second call that checks
    // busy right away is refused.
    busy = true;
    emit changed();
    // The previous operation has ended (busy was false), so this join does not wait on it.
    worker = std::jthread([this, work = std::move(work)](std::stop_token stop) {
        work(stop);
        // busy goes back to false only on the GUI thread, after every update the work posted
        // before it.
        post([this] {
            busy = false;
            emit changed();
        });
    });
}

// The running work sees the stop only through the token it passes to the transport and file
// upload, and through runUpload's own check after the upload.
void BrivelCloud::cancel() { worker.request_stop(); }

double BrivelCloud::now() const { return deps.clock(); }

double BrivelCloud::secondsLeft() const {
    const auto left = busy ? pace.secondsLeft(now(), total) : std::nullopt;
    // -1 means no estimate, both when idle and when the pace has too few samples.
    return left ? *left : -1;
}

bool BrivelCloud::validateUploadURL(const QUrl& url, const QString& storageHostSuffix) {
    const QString host = url.host();
    return url.isValid() && url.scheme() == QLatin1String("https") && !host.isEmpty() && storageHostSuffix.size() > 1 &&
           host.endsWith(storageHostSuffix) && host != storageHostSuffix.mid(1) && host.size() > storageHostSuffix.size() &&
           url.userName().isEmpty() && url.password().isEmpty();
}

void BrivelCloud::forgetSession() {
    // Called from the worker on a 401, so the cookie and the keyring entry are cleared there, and
    // signedIn is changed on the GUI thread.
    cookie.reset();
    deps.store->remove();
    post([this] {
        signedIn = false;
        emit changed();
    });
}

HTTPReply BrivelCloud::request(const QString& path, const QByteArray& method, const std::optional<QJsonObject>& body,
                               std::stop_token stop) {
    HTTPRequest request;
    request.url = QUrl(deps.origin.toString(QUrl::StripTrailingSlash) + QLatin1Char('/') + path);
    request.method = method;
    request.setHeader("Origin", deps.origin.toString(QUrl::StripTrailingSlash).toUtf8());
    if (cookie) request.setHeader("Cookie", cookie->toUtf8());
    if (body) {
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        request.setHeader("Content-Type", "application/json");
    }
    HTTPResult result = deps.transport->send(request, std::nullopt, stop);
    if (auto* error = std::get_if<HTTPTransportError>(&result)) {
        // Only a non-empty transport message is logged; the user sees the mapped text from
        // failTransport().
        if (!error->message.isEmpty())
            deps.log(QStringLiteral("BrivelCloud.request: ") + path + QStringLiteral(": ") + error->message);
        failTransport(*error);
    }
    HTTPReply reply = std::get<HTTPReply>(std::move(result));
    // A 401 drops the stored session before the error is thrown, so later requests go without a
    // cookie and the interface shows signed out.
    if (reply.status == 401) forgetSession();
    if (reply.status >= 200 && reply.status <= 299) return reply;
    QJsonParseError parseError{};
    const auto document = QJsonDocument::fromJson(reply.body, &parseError);
    const auto message = document.object().value(QStringLiteral("error"));
    // A JSON object with a string "error" gives the service's own words; any other body gives,
    // say, "Cloud request failed (503)."
    if (parseError.error == QJsonParseError::NoError && document.isObject() && message.isString()) fail(message.toString());
    fail(QStringLiteral("Cloud request failed (%1).").arg(reply.status));
}

void BrivelCloud::signIn(const QString& email, const QString& password) {
    if (busy) return;
    // Set without emitting, since start() emits changed() at once.
    statusText = QStringLiteral("Signing in…");
    start([this, email = email.trimmed(), password](std::stop_token stop) {
        try {
            const HTTPReply reply = request(QStringLiteral("api/auth/login"), "POST",
                                            QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}},
                                            stop);
            std::optional<QString> session;
            // Header names are compared ignoring case, and the first brivel_session cookie found
            // across all Set-Cookie headers is kept.
            for (const auto& [name, value] : reply.headers) {
                if (name.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) != 0) continue;
                for (const QNetworkCookie& parsed : QNetworkCookie::parseCookies(value.toUtf8())) {
                    if (!session && parsed.name() == "brivel_session") session = QString::fromUtf8(parsed.value());
                }
            }
            if (!session) fail(QStringLiteral("The server did not return a session."));
            const QString header = QStringLiteral("brivel_session=") + *session;
            // A refused save also keeps the session out of memory, so the client stays signed out.
            if (const auto error = deps.store->save(header)) {
                deps.log(QStringLiteral("BrivelCloud.signIn: the secret store refused the session: ") + *error);
                fail(QStringLiteral("Could not save the cloud session in the system keyring."));
            }
            cookie = header;
            post([this] {
                signedIn = true;
                statusText = QStringLiteral("Signed in.");
                emit changed();
            });
        } catch (const Failure& failure) {
            setStatus(failure.cancelled  ? QStringLiteral("Sign-in cancelled.")
                      : failure.timedOut ? QStringLiteral("Sign-in timed out: Brivel Cloud did not answer. Please retry.")
                                         : failure.message);
        }
    });
}

void BrivelCloud::signOut() {
    if (busy) return;
    start([this](std::stop_token stop) {
        try {
            // The reply and any failure are ignored; the local session is cleared below in every
            // case.
            request(QStringLiteral("api/auth/logout"), "POST", std::nullopt, stop);
        } catch (const Failure&) {
            // Signing out ends the session here whatever the service says.
        }
        cookie.reset();
        deps.store->remove();
        // A finalized but unshared video belongs to the old account, so it is not reused after
        // signing out.
        readyVideo.reset();
        post([this] {
            signedIn = false;
            shareLink.clear();
            statusText = QStringLiteral("Signed out.");
            emit changed();
        });
    });
}

void BrivelCloud::uploadAndShare(const QString& path) {
    if (busy) return;
    // The progress fields are reset on the GUI thread before the worker starts, so a new upload
    // does not show the last one's figures.
    shareLink.clear();
    fraction = 0;
    sent = 0;
    total = 0;
    pace.reset();
    start([this, path](std::stop_token stop) { runUpload(path, stop); });
}

QString BrivelCloud::share(const QString& id, const QString& title, std::stop_token stop) {
    setStatus(QStringLiteral("Creating sharing link…"));
    // The PATCH marks the video shared, under its title and with an empty folder; its body is
    // parsed only to check that it is JSON.
    parseObject(request(QStringLiteral("api/cloud/videos/") + QString::fromLatin1(QUrl::toPercentEncoding(id)), "PATCH",
                        QJsonObject{{QStringLiteral("title"), title},
                                    {QStringLiteral("folder"), QString()},
                                    {QStringLiteral("shared"), true}},
                        stop)
                    .body);
    // The PATCH reply is not used for the token: it is read from the list of videos.
    const QJsonObject list = parseObject(request(QStringLiteral("api/cloud/videos"), "GET", std::nullopt, stop).body);
    static const QRegularExpression tokenPattern(QStringLiteral("^[a-f0-9]{48}$"));
    for (const auto& entry : list.value(QStringLiteral("videos")).toArray()) {
        const QJsonObject video = entry.toObject();
        if (video.value(QStringLiteral("id")).toString() != id || !video.value(QStringLiteral("id")).isString()) continue;
        const auto token = video.value(QStringLiteral("share_token"));
        // The token must be 48 lowercase hex digits; a matching entry without one ends the search,
        // and then, as when no entry matches, the video stays uploaded but unshared.
        if (!token.isString() || !tokenPattern.match(token.toString()).hasMatch()) break;
        return deps.origin.toString(QUrl::StripTrailingSlash) + QStringLiteral("/share/") + token.toString();
    }
    fail(QStringLiteral("Video uploaded. Open My cloud to retrieve its link."));
}

void BrivelCloud::runUpload(const QString& path, std::stop_token stop) {
    const QFileInfo info(path);
    // The title is at most 160 graphemes of the file name.
    const QString title = leadingCharacters(info.fileName(), 160);
    std::optional<QString> deleteOnFailure;
    try {
        QString id;
        // A finalized video whose sharing failed is shared again only for the same file.
        if (readyVideo && readyVideo->path == path) {
            // Only sharing is retried, with no new upload and no new video.
            id = readyVideo->id;
        } else {
            readyVideo.reset();
            if (!info.exists() || !info.isFile()) fail(QStringLiteral("The file “%1” couldn’t be opened.").arg(info.fileName()));
            const qint64 size = info.size();
            if (size < 1 || size > maxUploadBytes || info.suffix().toLower() != QLatin1String("mp4")) {
                fail(QStringLiteral("Upload an exported MP4, up to 1 GB."));
            }
            setStatus(QStringLiteral("Checking cloud storage…"));
            const QJsonObject created = parseObject(request(QStringLiteral("api/cloud/videos"), "POST",
                                                            QJsonObject{{QStringLiteral("title"), title},
                                                                        {QStringLiteral("size"), static_cast<double>(size)},
                                                                        {QStringLiteral("contentType"), QStringLiteral("video/mp4")},
                                                                        {QStringLiteral("folder"), QString()}},
                                                            stop)
                                                        .body);
            const auto idValue = created.value(QStringLiteral("id"));
            const auto urlValue = created.value(QStringLiteral("url"));
            // A video the service created is removed again on any failure, a refused address included.
            if (idValue.isString()) deleteOnFailure = idValue.toString();
            const QUrl uploadURL(urlValue.toString(), QUrl::StrictMode);
            if (!idValue.isString() || !urlValue.isString() || !validateUploadURL(uploadURL, deps.storageHostSuffix)) {
                fail(QStringLiteral("Invalid upload destination."));
            }
            id = idValue.toString();

            setStatus(QStringLiteral("Uploading video…"));
            HTTPRequest put;
            put.url = uploadURL;
            put.method = "PUT";
            put.setHeader("Content-Type", "video/mp4");
            put.setHeader("Content-Length", QByteArray::number(size));
            post([this] {
                // The pace starts with a sample of zero bytes at the moment the upload begins, so
                // the first progress report already gives a rate.
                pace.reset();
                pace.record(now(), 0);
                paceTick.start();
            });
            const HTTPResult uploaded = deps.fileUpload->sendFile(
                put, path,
                [this](qint64 bytes, qint64 expected) {
                    post([this, bytes, expected] {
                        // 250 of 1000 bytes gives a fraction of 0.25; total feeds secondsLeft().
                        fraction = static_cast<double>(bytes) / static_cast<double>(expected);
                        sent = bytes;
                        total = expected;
                        pace.record(now(), bytes);
                        emit changed();
                    });
                },
                stop);
            // The tick stops after the upload returns, on every outcome.
            post([this] { paceTick.stop(); });
            if (const auto* error = std::get_if<HTTPTransportError>(&uploaded)) failTransport(*error);
            const int status = std::get<HTTPReply>(uploaded).status;
            if (status < 200 || status > 299) fail(QStringLiteral("Upload failed. Please retry."));
            // A stop that came after the upload succeeded still ends the operation as a cancel,
            // before finalizing, and the video is then deleted.
            if (stop.stop_requested()) throw Failure{{}, true, false};

            setStatus(QStringLiteral("Finalizing video…"));
            parseObject(request(QStringLiteral("api/cloud/videos/") + QString::fromLatin1(QUrl::toPercentEncoding(id)),
                                "POST", std::nullopt, stop)
                            .body);
            // From here on the video is finalized: it is no longer deleted on failure, and a later
            // upload of the same path only retries sharing.
            readyVideo = ReadyVideo{id, path};
            deleteOnFailure.reset();
        }

        const QString link = share(id, title, stop);
        readyVideo.reset();  // shared: the next upload is a new video
        post([this, link] {
            shareLink = link;
            statusText = QStringLiteral("Video uploaded. Anyone with the link can watch.");
            emit changed();
        });
    } catch (const Failure& failure) {
        const QString text = failure.cancelled ? QStringLiteral("Upload cancelled.")
                             : failure.timedOut
                                 ? QStringLiteral("The upload timed out: Brivel Cloud stopped answering. Please retry.")
                                 : failure.message;
        // The status shows the same text that goes to the log.
        setStatus(text);
        deps.log(QStringLiteral("BrivelCloud.uploadAndShare: failed: ") + text);
        if (deleteOnFailure) {
            // Failures of the deletion are swallowed, so the status keeps the first failure's
            // text.
            try {
                // A fresh stop token: the clean-up runs even after a cancel.
                request(QStringLiteral("api/cloud/videos/") + QString::fromLatin1(QUrl::toPercentEncoding(*deleteOnFailure)),
                        "DELETE", std::nullopt, std::stop_token());
            } catch (const Failure&) {
            }
        }
    }
}

}  // namespace brivel
