/*
 * Drives the cloud sheet over one BrivelCloud client; the constructor makes the client and listens
 * to it and to the preparation watcher. An upload run starts in beginUpload, goes through an
 * optional prepare future handled by preparationFinished, then startClientUpload, and closes in
 * endRun, which deletes the rendered file and emits runEnded. clientChanged watches busy-to-idle
 * edges to learn which Operation finished. After a sign-in it clears the password, and it starts a
 * pending automatic upload once the stored session has been read. The helpers above turn failures,
 * client statuses and remaining time into interface text.
 */
#include "BrivelCloudSheetModel.h"

#include "BrivelL10n.h"
#include "FailureMessage.h"
#include "CloudUpload/HTTPTransportLive.h"
#include "Foundation/FileLog.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QUnhandledException>

#include <cmath>

namespace brivel {
namespace {

// The user's text of a failed preparation, by the failure's kind (its own text goes to the log);
// none when it did not fail.
std::optional<QString> failureText(QFuture<QString> future) {
    // A refusal carries its own translated sentence. Any other exception has its what() written to
    // the log and is reduced to the reason FailureMessage gives for its kind.
    const auto told = [](const std::exception& error) {
        if (const auto* refusal = dynamic_cast<const CloudPreparationRefusal*>(&error)) return refusal->sentence();
        FileLog::log(std::string("BrivelCloudSheetModel: the video could not be prepared: ") + error.what());
        return BrivelL10n::format(QStringLiteral("cloud.preparationFailedBecause"), {FailureMessage::reason(error)});
    };
    try {
        // waitForFinished rethrows the exception the future stored; when nothing is thrown the
        // preparation did not fail.
        future.waitForFinished();
        return std::nullopt;
    } catch (const QUnhandledException& wrapped) {
        try {
            if (wrapped.exception()) std::rethrow_exception(wrapped.exception());
        } catch (const std::exception& inner) {
            return told(inner);
        } catch (...) {
        }
    } catch (const std::exception& error) {
        return told(error);
    } catch (...) {
    }
    // Reached for an exception that is not a std::exception, or a wrapper without one inside: the
    // generic preparation-failed sentence.
    return BrivelL10n::tr(QStringLiteral("cloud.preparationFailed"));
}

// The cloud client's status in the interface language. The client keeps its own texts (its
// tests and logs read them); a text it passes on from elsewhere (the service's "error" or the
// network library's detail) is wrapped in a sentence of ours.
QString localizedCloudStatus(const QString& status) {
    // Exact client texts map to translation keys; the two different unreadable-response texts
    // share one key.
    static const QHash<QString, const char*> keys = {
        {QStringLiteral("Signing in…"), "cloud.status.signingIn"},
        {QStringLiteral("Signed in."), "cloud.status.signedIn"},
        {QStringLiteral("Signed out."), "cloud.status.signedOut"},
        {QStringLiteral("Sign-in cancelled."), "cloud.status.signInCancelled"},
        {QStringLiteral("Could not save the cloud session in the system keyring."), "cloud.status.sessionNotSaved"},
        {QStringLiteral("The server did not return a session."), "cloud.status.noSession"},
        {QStringLiteral("Invalid server response."), "cloud.status.invalidResponse"},
        {QStringLiteral("The data couldn’t be read because it isn’t in the correct format."), "cloud.status.invalidResponse"},
        {QStringLiteral("Checking cloud storage…"), "cloud.status.checkingStorage"},
        {QStringLiteral("Uploading video…"), "cloud.status.uploading"},
        {QStringLiteral("Finalizing video…"), "cloud.status.finalizing"},
        {QStringLiteral("Creating sharing link…"), "cloud.status.creatingLink"},
        {QStringLiteral("Upload failed. Please retry."), "cloud.status.uploadFailed"},
        {QStringLiteral("The upload timed out: Brivel Cloud stopped answering. Please retry."), "cloud.status.uploadTimedOut"},
        {QStringLiteral("Sign-in timed out: Brivel Cloud did not answer. Please retry."), "cloud.status.signInTimedOut"},
        {QStringLiteral("The connection to Brivel Cloud was lost. Please retry."), "cloud.status.connectionLost"},
        {QStringLiteral("Brivel Cloud cannot be reached. Check your connection and retry."), "cloud.status.unreachable"},
        {QStringLiteral("Upload cancelled."), "cloud.status.uploadCancelled"},
        {QStringLiteral("Upload an exported MP4, up to 1 GB."), "cloud.status.fileRefused"},
        {QStringLiteral("Invalid upload destination."), "cloud.status.invalidDestination"},
        {QStringLiteral("Video uploaded. Open My cloud to retrieve its link."), "cloud.status.uploadedNoLink"},
        {QStringLiteral("Video uploaded. Anyone with the link can watch."), "cloud.status.uploaded"},
    };
    if (const auto key = keys.find(status); key != keys.end()) return BrivelL10n::tr(QString::fromLatin1(key.value()));
    // Example: "Cloud request failed (503)." matches, and 503 goes as an integer into the
    // requestFailed sentence.
    static const QRegularExpression requestFailed(QStringLiteral("^Cloud request failed \\((\\d+)\\)\\.$"));
    if (const auto match = requestFailed.match(status); match.hasMatch())
        return BrivelL10n::format(QStringLiteral("cloud.status.requestFailed"), {match.captured(1).toInt()});
    // Captures the file name between the curly quotes for the fileUnreadable sentence.
    static const QRegularExpression unreadable(QStringLiteral("^The file “(.*)” couldn’t be opened\\.$"));
    if (const auto match = unreadable.match(status); match.hasMatch())
        return BrivelL10n::format(QStringLiteral("cloud.status.fileUnreadable"), {match.captured(1)});
    // Any other text is kept verbatim inside the detail sentence, so an unknown status is still
    // shown.
    return BrivelL10n::format(QStringLiteral("cloud.status.detail"), {status});
}

QString timeLeftText(double seconds) {
    // Rounds up to whole seconds; under a minute it shows seconds, otherwise minutes rounded up.
    // For example, 59.2 s becomes 60, then (60+59)/60 = 1 minute, and 121 s gives (121+59)/60 = 3
    // minutes.
    const auto whole = static_cast<qint64>(std::ceil(seconds));
    if (whole < 60) return BrivelL10n::format(QStringLiteral("cloud.secondsLeft"), {whole});
    return BrivelL10n::format(QStringLiteral("cloud.minutesLeft"), {(whole + 59) / 60});
}

BrivelCloudSheetModel::ClientFactory& defaultFactory() {
    // A function-local static, so it exists on first use. While it is empty the QObject
    // constructor falls back to makeLiveClient.
    static BrivelCloudSheetModel::ClientFactory factory;
    return factory;
}

}  // namespace

void BrivelCloudSheetModel::setDefaultClientFactory(ClientFactory factory) { defaultFactory() = std::move(factory); }

std::unique_ptr<BrivelCloud> BrivelCloudSheetModel::makeLiveClient() {
    // One live transport object fills both the request transport and the file upload dependencies.
    auto transport = std::make_shared<HTTPTransportLive>(
        HTTPTransportLive::Options{HTTPTransportLive::testAuthoritiesFromEnvironment(), std::nullopt});
    BrivelCloud::Dependencies deps;
    deps.origin = BrivelCloud::defaultOrigin();
    deps.storageHostSuffix = BrivelCloud::defaultStorageHostSuffix();
    deps.transport = transport;
    deps.fileUpload = transport;
    deps.store = std::make_shared<CloudSessionStoreLive>();
    deps.log = [](const QString& line) { FileLog::log(line.toStdString()); };
    deps.clock = &BrivelCloud::steadySeconds;
    return std::make_unique<BrivelCloud>(std::move(deps));
}

BrivelCloudSheetModel::BrivelCloudSheetModel(QObject* parent)
    : BrivelCloudSheetModel(defaultFactory() ? defaultFactory() : ClientFactory(&makeLiveClient), parent) {}

BrivelCloudSheetModel::BrivelCloudSheetModel(const ClientFactory& makeClient, QObject* parent)
    : QObject(parent), client(makeClient()) {
    connect(client.get(), &BrivelCloud::changed, this, &BrivelCloudSheetModel::clientChanged);
    connect(&preparation, &QFutureWatcher<QString>::finished, this, &BrivelCloudSheetModel::preparationFinished);
}

BrivelCloudSheetModel::~BrivelCloudSheetModel() {
    // A video still being rendered belongs to nobody once the sheet is gone: stop it and remove
    // whatever it still produces.
    if (isPreparing) {
        // Disconnecting first keeps preparationFinished from running for a sheet being destroyed.
        // The continuation then deletes any file the stopped preparation still yields, and
        // onFailed absorbs a failure so nothing is left unhandled.
        preparation.disconnect(this);
        preparationStop.request_stop();
        preparation.future().then([](const QString& path) { QFile::remove(path); }).onFailed([] {});
    }
    // Deletes a rendered file whose run had not yet reached endRun.
    if (prepared) QFile::remove(*prepared);
}

void BrivelCloudSheetModel::setFile(const QString& path) {
    if (filePath == path) return;
    filePath = path;
    emit changed();
}

void BrivelCloudSheetModel::setAutomaticallyUpload(bool value) {
    if (autoUpload == value) return;
    autoUpload = value;
    emit changed();
}

void BrivelCloudSheetModel::setEmbedded(bool value) {
    if (isEmbedded == value) return;
    isEmbedded = value;
    emit changed();
}

void BrivelCloudSheetModel::setPrepare(Prepare prepare) {
    prepareStep = std::move(prepare);
    emit changed();
}

void BrivelCloudSheetModel::setEmail(const QString& text) {
    if (emailText == text) return;
    emailText = text;
    emit changed();
}

void BrivelCloudSheetModel::setPassword(const QString& text) {
    if (passwordText == text) return;
    passwordText = text;
    emit changed();
}

QString BrivelCloudSheetModel::fileName() const { return filePath.isEmpty() ? QString() : QFileInfo(filePath).fileName(); }

QString BrivelCloudSheetModel::progressDetail() const {
    const qint64 total = client->bytesTotal();
    // Empty while the client is idle or does not yet know the total size.
    if (!busy() || total <= 0) return {};
    const QLocale locale = BrivelL10n::formattingLocale();
    const QString sent = locale.formattedDataSize(client->bytesSent(), 1, QLocale::DataSizeSIFormat);
    const QString whole = locale.formattedDataSize(total, 1, QLocale::DataSizeSIFormat);
    const QString amount = BrivelL10n::format(QStringLiteral("cloud.bytesSent"), {sent, whole});
    const double left = client->secondsLeft();
    // A negative or non-finite estimate means no time left is known, so only the byte amounts
    // show.
    if (left < 0 || !std::isfinite(left)) return amount;
    return amount + QStringLiteral(" · ") + timeLeftText(left);
}

bool BrivelCloudSheetModel::showsUploadOffer() const {
    // Offered only when signed in, with a file or a prepare step to upload, and with no
    // preparation, upload or link already present.
    return signedIn() && (!filePath.isEmpty() || prepareStep) && !isPreparing && !busy() && link().isEmpty();
}

QString BrivelCloudSheetModel::statusLine() const {
    const QString status = client->status();
    // While preparing, the client's status is hidden. An empty status or the plain signed-in text
    // also gives an empty line.
    if (isPreparing || status.isEmpty() || status == QLatin1String("Signed in.")) return {};
    return localizedCloudStatus(status);
}

QUrl BrivelCloudSheetModel::storageURL() const {
    return QUrl(client->origin().toString(QUrl::StripTrailingSlash) + QStringLiteral("/account/billing"));
}

QUrl BrivelCloudSheetModel::createAccountURL() const {
    return QUrl(client->origin().toString(QUrl::StripTrailingSlash) + QStringLiteral("/account"));
}

void BrivelCloudSheetModel::appeared() {
    // If the client has not read its stored session yet, the automatic start waits until
    // clientChanged sees the client ready.
    appearancePending = !client->isReady();
    if (!appearancePending) startAutomaticallyIfSignedIn();
}

void BrivelCloudSheetModel::disappeared() {
    appearancePending = false;
    // Leaving the screen stops a preparation or upload in flight and also clears the password.
    cancel();
    setPassword(QString());
}

void BrivelCloudSheetModel::startAutomaticallyIfSignedIn() {
    if (autoUpload && client->isSignedIn()) beginUpload();
}

void BrivelCloudSheetModel::signIn() {
    if (!canSignIn()) return;
    operation = Operation::signIn;
    client->signIn(emailText, passwordText);
}

void BrivelCloudSheetModel::signOut() {
    if (!canSignOut()) return;
    operation = Operation::signOut;
    client->signOut();
}

void BrivelCloudSheetModel::beginUpload() {
    // A second call while preparing or uploading is ignored, so only one run exists at a time.
    if (isPreparing || busy()) return;
    runCancelled = false;
    preparationText.clear();
    if (prepareStep) {
        isPreparing = true;
        // Each run gets a fresh stop_source, because a stop requested on an earlier run's source
        // stays requested.
        preparationStop = std::stop_source();
        emit changed();
        preparation.setFuture(prepareStep(preparationStop.get_token()));
        return;
    }
    emit changed();
    if (!filePath.isEmpty()) {
        startClientUpload(filePath);
    } else {
        // With nothing to upload the run ends at once, so runEnded still fires.
        endRun();
    }
}

void BrivelCloudSheetModel::preparationFinished() {
    const QFuture<QString> future = preparation.future();
    std::optional<QString> path;
    // No result means the future failed or stopped before giving a path. When failureText finds no
    // failure, the cancelled sentence is shown.
    if (future.resultCount() == 0) {
        // Failed with its own text, or stopped without a file.
        preparationText = failureText(future).value_or(BrivelL10n::tr(QStringLiteral("cloud.cancelled")));
    } else {
        path = future.result();
        // The path is stored in prepared before the cancel check, so endRun deletes the file even
        // when the run was cancelled after rendering finished.
        prepared = path;
        if (runCancelled) {
            preparationText = BrivelL10n::tr(QStringLiteral("cloud.cancelled"));
            path.reset();
        }
    }
    isPreparing = false;
    emit changed();
    if (path) {
        startClientUpload(*path);
    } else {
        endRun();
    }
}

void BrivelCloudSheetModel::startClientUpload(const QString& path) {
    operation = Operation::upload;
    client->uploadAndShare(path);
    // If the client is not busy after the call, no busy-to-idle edge will reach clientChanged, so
    // the run is ended here instead.
    if (!client->isBusy()) endRun();  // refused (another operation of the client runs)
}

void BrivelCloudSheetModel::endRun() {
    if (prepared) {
        QFile::remove(*prepared);
        prepared.reset();
    }
    emit runEnded();
}

void BrivelCloudSheetModel::copyLink() {
    if (link().isEmpty()) return;
    if (auto* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(link());
    }
    linkCopied = true;
    emit changed();
}

void BrivelCloudSheetModel::cancel() {
    if (isPreparing) {
        // runCancelled lets preparationFinished discard a file that is produced despite the stop
        // request.
        runCancelled = true;
        preparationStop.request_stop();
    } else if (busy()) {
        client->cancel();
    }
}

void BrivelCloudSheetModel::clientChanged() {
    const bool nowBusy = client->isBusy();
    // An operation ends on the busy-to-idle edge. wasBusy keeps the previous reading, because
    // changed can fire without any change in busy.
    const bool ended = wasBusy && !nowBusy;
    wasBusy = nowBusy;
    if (appearancePending && client->isReady()) {
        appearancePending = false;
        startAutomaticallyIfSignedIn();
    }
    if (ended) {
        // std::exchange reads and clears the operation in one step, so each ended operation is
        // handled once.
        const Operation finished = std::exchange(operation, Operation::none);
        // After a sign-in the password is forgotten and an automatic sheet starts its upload. The
        // return skips the upload branch and the final changed, which startAutomaticallyIfSignedIn
        // path already emitted.
        if (finished == Operation::signIn) {
            setPassword(QString());
            emit changed();
            startAutomaticallyIfSignedIn();
            return;
        }
        // Only an upload started by this sheet ends a run; the end of a sign-out just refreshes
        // the state.
        if (finished == Operation::upload) endRun();
    }
    emit changed();
}

}  // namespace brivel
