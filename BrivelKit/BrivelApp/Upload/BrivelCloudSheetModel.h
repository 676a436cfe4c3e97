#pragma once
// The state of the Brivel Cloud sheet: sign-in form, upload run, progress, share link and the
// account view, over one BrivelCloud client made for the sheet and kept for its life.
//
// Shown in three places: after an export with the exported file (the user starts the upload),
// from the editor with a `prepare` step that renders a temporary video (the upload starts by
// itself once signed in; the rendered file is deleted when the run ends), and embedded in the
// accounts page (account only: no upload offer, no Close button).
//
// GUI thread only. Network work runs on the client's worker; `prepare` runs wherever its future
// runs. The QML sheet reads the shows… properties and calls the invokable actions.

#include "CloudUpload/BrivelCloud.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace brivel {

// A preparation that stops with a sentence of ours, already in the interface language ("Open a
// video first.", why the project could not be saved).
class CloudPreparationRefusal : public std::runtime_error {
public:
    explicit CloudPreparationRefusal(QString sentence)
        : std::runtime_error(sentence.toStdString()), text(std::move(sentence)) {}
    const QString& sentence() const { return text; }

private:
    QString text;
};

class BrivelCloudSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs, set by the presenter before the sheet is shown.
    Q_PROPERTY(QString file READ file WRITE setFile NOTIFY changed)
    Q_PROPERTY(bool automaticallyUpload READ automaticallyUpload WRITE setAutomaticallyUpload NOTIFY changed)
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY changed)
    // The form.
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    // What the sheet shows.
    Q_PROPERTY(brivel::BrivelCloud* cloud READ cloud CONSTANT)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool preparing READ preparing NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(QString preparationError READ preparationError NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString progressDetail READ progressDetail NOTIFY changed)
    Q_PROPERTY(bool showsUploadOffer READ showsUploadOffer NOTIFY changed)
    Q_PROPERTY(bool showsConnectedNote READ showsConnectedNote NOTIFY changed)
    Q_PROPERTY(bool showsPreparing READ showsPreparing NOTIFY changed)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY changed)
    Q_PROPERTY(bool showsLink READ showsLink NOTIFY changed)
    Q_PROPERTY(bool showsSignOut READ showsSignOut NOTIFY changed)
    Q_PROPERTY(bool showsSignInForm READ showsSignInForm NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(bool showsStorageLink READ embedded NOTIFY changed)
    Q_PROPERTY(bool showsCancel READ showsCancel NOTIFY changed)
    Q_PROPERTY(bool showsClose READ showsClose NOTIFY changed)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY changed)
    Q_PROPERTY(bool canSignOut READ canSignOut NOTIFY changed)
    // Whether Escape or the presenter may close the sheet now.
    Q_PROPERTY(bool canDismiss READ canDismiss NOTIFY changed)
    Q_PROPERTY(QUrl storageURL READ storageURL CONSTANT)
    Q_PROPERTY(QUrl createAccountURL READ createAccountURL CONSTANT)

public:
    // Produces the video to upload; called on the GUI thread, its work runs elsewhere. The
    // future gives the file's path, or fails: a CloudPreparationRefusal shows its sentence, any
    // other error the sentence of its kind (its own text goes to the log).
    // Cancel requests a stop through the token; a file produced anyway is deleted by the sheet.
    using Prepare = std::function<QFuture<QString>(std::stop_token)>;
    using ClientFactory = std::function<std::unique_ptr<BrivelCloud>()>;

    // The client over the service's origin, the live transport and the Secret Service session.
    static std::unique_ptr<BrivelCloud> makeLiveClient();
    // What sheets made without a factory (those QML creates) use; makeLiveClient unless a test
    // replaces it. An empty function restores it.
    static void setDefaultClientFactory(ClientFactory factory);

    explicit BrivelCloudSheetModel(QObject* parent = nullptr);
    explicit BrivelCloudSheetModel(const ClientFactory& makeClient, QObject* parent = nullptr);
    ~BrivelCloudSheetModel() override;

    QString file() const { return filePath; }
    void setFile(const QString& path);
    bool automaticallyUpload() const { return autoUpload; }
    void setAutomaticallyUpload(bool value);
    bool embedded() const { return isEmbedded; }
    void setEmbedded(bool value);
    // Takes precedence over `file` when both are given.
    void setPrepare(Prepare prepare);

    QString email() const { return emailText; }
    void setEmail(const QString& text);
    QString password() const { return passwordText; }
    void setPassword(const QString& text);

    BrivelCloud* cloud() const { return client.get(); }
    QString fileName() const;
    bool signedIn() const { return client->isSignedIn(); }
    bool busy() const { return client->isBusy(); }
    bool preparing() const { return isPreparing; }
    bool copied() const { return linkCopied; }
    QString preparationError() const { return preparationText; }
    QString link() const { return client->link(); }
    double progress() const { return client->progress(); }
    // "12.5 MB of 48 MB, about 20 s left" while bytes are sent; empty before.
    QString progressDetail() const;

    bool showsUploadOffer() const;
    bool showsConnectedNote() const { return signedIn() && isEmbedded && !showsUploadOffer(); }
    bool showsPreparing() const { return signedIn() && isPreparing; }
    bool showsProgress() const { return signedIn() && busy(); }
    bool showsLink() const { return signedIn() && !link().isEmpty(); }
    bool showsSignOut() const { return signedIn() && isEmbedded; }
    bool showsSignInForm() const { return !signedIn(); }
    // The client's status, except while preparing and except its plain "Signed in.".
    QString statusLine() const;
    bool showsCancel() const { return busy() || isPreparing; }
    bool showsClose() const { return !isEmbedded && !busy() && !isPreparing; }
    bool canSignIn() const { return !busy() && !emailText.isEmpty() && !passwordText.isEmpty(); }
    bool canSignOut() const { return !busy() && !isPreparing; }
    bool canDismiss() const { return !busy() && !isPreparing; }
    QUrl storageURL() const;
    QUrl createAccountURL() const;

    // The sheet came on screen: starts the upload when it should start by itself.
    Q_INVOKABLE void appeared();
    // The sheet left the screen: cancels what runs and forgets the password.
    Q_INVOKABLE void disappeared();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void signOut();
    // Starts an upload run: prepare (when given), then upload and share. Ignored while one runs.
    Q_INVOKABLE void beginUpload();
    // Puts the share link on the clipboard as plain text.
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void cancel();
    // Asks the presenter to close the sheet.
    Q_INVOKABLE void close() { emit dismissRequested(); }

signals:
    void changed();
    void dismissRequested();
    // An upload run ended (after its clean-up); tests wait on it.
    void runEnded();

private:
    enum class Operation { none, signIn, signOut, upload };

    void clientChanged();
    void startAutomaticallyIfSignedIn();
    void preparationFinished();
    void startClientUpload(const QString& path);
    void endRun();

    std::unique_ptr<BrivelCloud> client;
    QString filePath;
    bool autoUpload = false;
    bool isEmbedded = false;
    Prepare prepareStep;
    QString emailText;
    QString passwordText;
    bool linkCopied = false;
    bool isPreparing = false;
    QString preparationText;

    Operation operation = Operation::none;  // what the client runs for this sheet
    bool wasBusy = false;
    bool appearancePending = false;        // appeared before the stored session was read
    bool runCancelled = false;
    std::optional<QString> prepared;        // the rendered file of the current run
    std::stop_source preparationStop;
    QFutureWatcher<QString> preparation;
};

}  // namespace brivel
