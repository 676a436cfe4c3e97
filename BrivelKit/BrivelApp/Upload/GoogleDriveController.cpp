/*
 * Keeps the Google Drive connection and upload state on the GUI thread while a worker queue runs
 * the blocking client calls. Each worker job reports back through post, which runs the result only
 * while the controller still exists. Sign-ins and uploads each carry a generation number and a
 * stop_source. Starting a new one, disconnecting or resetting increments the generation and
 * requests a stop, so results posted under an older generation are dropped. The constructor reads
 * the stored tokens once and sets ready, and connectAccount does nothing before then.
 */
#include "GoogleDriveController.h"

#include "BrivelL10n.h"

#include "BrivelApp/AppCore/GuiThread.h"
#include "BrivelApp/AppCore/Wired.h"

#include <QPointer>

namespace brivel {
namespace {

using Kind = GoogleDriveError::Kind;

}  // namespace

std::vector<const char*> GoogleDriveController::Dependencies::unset() const {
    // Lists each dependency that is empty, so that wired can name them when the constructor checks
    // the set.
    return unsetFields({{"clientIDProvider", bool(clientIDProvider)},
                        {"clientSecretProvider", bool(clientSecretProvider)},
                        {"transport", bool(transport)},
                        {"tokens", bool(tokens)},
                        {"authorizer", bool(authorizer)},
                        {"retryDelay", bool(retryDelay)},
                        {"now", bool(now)},
                        {"secureRandom", bool(secureRandom)},
                        {"log", bool(log)},
                        {"openURL", bool(openURL)}});
}

GoogleDriveController::GoogleDriveController(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps(wired("GoogleDriveController", std::move(dependencies))), client(deps) {
    worker.async([this] {
        const auto stored = client.loadTokens();
        const bool hasClient = clientID().has_value();
        post([this, stored, hasClient] {
            // A sign-in already under way keeps its connecting state. Otherwise, stored tokens
            // mean connected with their email, and without tokens the row depends on whether a
            // client ID exists.
            if (state != ConnectionState::connecting) {
                if (stored) {
                    state = ConnectionState::connected;
                    accountEmail = stored->email;
                } else {
                    state = hasClient ? ConnectionState::disconnected : ConnectionState::missingClientID;
                }
            }
            ready = true;
            emit connectionChanged();
            emit readyChanged();
        });
    });
}

GoogleDriveController::~GoogleDriveController() {
    connectStop.request_stop();
    uploadStop.request_stop();
    // The queue goes next: it runs what is queued (each stopped) and joins its thread.
}

QString GoogleDriveController::connectError() const {
    return connectErrorKey.isEmpty() ? QString() : BrivelL10n::tr(connectErrorKey);
}

QString GoogleDriveController::uploadFailure() const {
    return upload.failureKey.isEmpty() ? QString() : BrivelL10n::tr(upload.failureKey);
}

std::optional<QString> GoogleDriveController::clientID() const {
    auto id = deps.clientIDProvider();
    // An empty ID counts the same as none, so missingClientID covers both cases.
    if (id && id->isEmpty()) return std::nullopt;
    return id;
}

void GoogleDriveController::post(std::function<void()> work) {
    GuiThread::post([self = QPointer<GoogleDriveController>(this), work = std::move(work)] {
        if (self) work();
    });
}

// --- sign-in -------------------------------------------------------------------------------

void GoogleDriveController::connectAccount() {
    // A sign-in before the stored account was read would stand in for an account that exists.
    if (!ready) return;
    const auto id = clientID();
    if (!id) {
        state = ConnectionState::missingClientID;
        emit connectionChanged();
        return;
    }
    // Saves what to restore if this attempt fails. An attempt that replaces one in flight restores
    // disconnected rather than connecting.
    const ConnectionState previousState = state == ConnectionState::connecting ? ConnectionState::disconnected : state;
    const QString previousEmail = accountEmail;
    state = ConnectionState::connecting;
    connectErrorKey.clear();
    emit connectionChanged();

    // Ties the posted result to this attempt; any later connectAccount or disconnectAccount
    // increments the counter, and this attempt's result is then ignored.
    const quint64 generation = ++connectGeneration;
    const QString pageText = BrivelL10n::tr(QStringLiteral("drive.oauthDone"));
    // Stops the previous attempt, then makes a fresh source for this one, since a stop request on
    // a source cannot be withdrawn.
    connectStop.request_stop();
    connectStop = std::stop_source();
    worker.async([this, generation, clientID = *id, pageText, previousState, previousEmail,
                  stop = connectStop.get_token()] {
        try {
            // The browser is opened through post, so deps.openURL runs on the GUI side rather than
            // on the worker.
            const auto openURL = [this](QUrl url) {
                post([this, url] {
                    deps.openURL(url);
                });
            };
            const QString email = client.signIn(clientID, pageText, openURL, stop);
            post([this, generation, email] {
                if (generation != connectGeneration) return;
                state = ConnectionState::connected;
                accountEmail = email;
                connectErrorKey.clear();
                emit connectionChanged();
            });
        } catch (const GoogleDriveError& error) {
            if (error.kind == Kind::transport || error.kind == Kind::timedOut) {
                deps.log(QStringLiteral("GoogleDriveController.connect: request failed: ") + error.detail);
            } else if (error.kind == Kind::randomSourceFailed) {
                if (deps.log) {
                    deps.log(QStringLiteral("GoogleDriveController.connect: the kernel's random source failed; sign-in stopped"));
                }
            }
            // A cancelled sign-in is reported as the authorization timeout. An error without a key
            // of its own gets the generic connect-failed sentence.
            const QString key = error.kind == Kind::cancelled ? QStringLiteral("drive.authorizationTimedOut")
                                : error.key().isEmpty()       ? QStringLiteral("drive.connectFailed")
                                                              : error.key();
            post([this, generation, key, previousState, previousEmail] {
                if (generation != connectGeneration) return;
                // A failure restores the state and email from before the attempt, so a failed
                // re-sign-in leaves a connected account still shown as connected.
                state = previousState;
                accountEmail = previousEmail;
                connectErrorKey = key;
                emit connectionChanged();
            });
        }
    });
}

void GoogleDriveController::disconnectAccount() {
    // Both generations are incremented and both stops requested before the token removal is
    // queued, so later results of the running sign-in or upload are dropped.
    ++connectGeneration;
    connectStop.request_stop();
    ++uploadGeneration;
    uploadStop.request_stop();
    // After the sign-in and the upload under way have stopped.
    worker.async([this] { client.removeTokens(); });
    state = ConnectionState::disconnected;
    accountEmail.clear();
    upload = {};
    emit connectionChanged();
    emit uploadChanged();
}

// --- upload --------------------------------------------------------------------------------

void GoogleDriveController::resetUpload() {
    // Whatever still runs belongs to an earlier file: stop it and never show its results.
    ++uploadGeneration;
    uploadStop.request_stop();
    upload = {};
    emit uploadChanged();
}

// Only requests the stop and keeps the generation, so whatever the running upload reports next is
// still shown.
void GoogleDriveController::cancelUpload() { uploadStop.request_stop(); }

void GoogleDriveController::uploadFile(const QString& path, const QString& name) {
    const auto id = clientID();
    // Without a client ID nothing is queued and the connection row switches to missingClientID.
    if (!id) {
        state = ConnectionState::missingClientID;
        emit connectionChanged();
        return;
    }
    const quint64 generation = ++uploadGeneration;
    // As in connectAccount, the previous upload is stopped and a fresh source is made for this
    // one.
    uploadStop.request_stop();
    uploadStop = std::stop_source();
    worker.async([this, generation, path, name, clientID = *id, stop = uploadStop.get_token()] {
        runUpload(generation, path, name, clientID, stop);
    });
}

void GoogleDriveController::publishUpload(quint64 generation, UploadProgress progress) {
    post([this, generation, progress = std::move(progress)] {
        // Drops progress from an upload that has been replaced, reset or disconnected since it
        // started.
        if (generation != uploadGeneration) return;
        upload = progress;
        emit uploadChanged();
    });
}

void GoogleDriveController::runUpload(quint64 generation, const QString& path, const QString& name,
                                      const QString& clientID, std::stop_token stop) {
    const auto tokens = client.loadTokens();
    if (!tokens) {
        // With no stored tokens the upload fails at once with the not-connected key, before any
        // running state is shown.
        publishUpload(generation, {UploadState::failed, 0, 0, 0, -1, {}, QStringLiteral("drive.accountNotConnected")});
        return;
    }
    UploadProgress progress{UploadState::running, 0, 0, 0, -1, {}, {}};
    publishUpload(generation, progress);

    GoogleDriveClient::UploadProgress sent;
    // Called as bytes go out: it copies the client's counters and computes the fraction. For
    // example, 12 of 48 MB sent gives 0.25, and a zero total gives 0 instead of dividing by zero.
    const auto reported = [&] {
        progress.bytesSent = sent.bytesSent;
        progress.bytesTotal = sent.bytesTotal;
        progress.fraction =
            sent.bytesTotal > 0 ? static_cast<double>(sent.bytesSent) / static_cast<double>(sent.bytesTotal) : 0;
        progress.secondsLeft = sent.secondsLeft;
        publishUpload(generation, progress);
    };
    try {
        const QString link = client.upload(*tokens, path, name, clientID, sent, reported, stop);
        publishUpload(generation, {UploadState::done, 1, sent.bytesTotal, sent.bytesTotal, 0, link, {}});
    } catch (const GoogleDriveError& error) {
        // The network library's and the service's words are for the log; the user reads the case's sentence.
        if (deps.log && !error.detail.isEmpty()) deps.log(QStringLiteral("GoogleDriveController.upload: ") + error.detail);
        const QString key = error.kind == Kind::cancelled ? QStringLiteral("drive.cancelled")
                            : error.key().isEmpty()       ? QStringLiteral("drive.uploadFailed")
                                                          : error.key();
        // A failure keeps the last reported bytes sent and fraction, so the bar stays where the
        // upload stopped, and it clears the time estimate.
        progress.bytesTotal = sent.bytesTotal;
        progress.state = UploadState::failed;
        progress.secondsLeft = -1;
        progress.failureKey = key;
        publishUpload(generation, progress);
    }
}

}  // namespace brivel
