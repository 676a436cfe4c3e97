#pragma once
// The client of Brivel Cloud, the maker's sharing service: sign-in with e-mail and password (the
// session cookie kept in the Secret Service), and the upload of an exported MP4 to a presigned
// storage address, finalized and shared with a public link.
//
// Lives on the GUI thread; every property changes there. Each operation runs on a worker thread
// and posts its progress back; one operation at a time (`busy`). Destroying the client cancels
// what runs and waits for it. Its status texts are fixed English texts of the service's client.

#include "CloudUpload/CloudSessionStore.h"
#include "CloudUpload/HTTPTransportLive.h"
#include "CloudUpload/TransferPace.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

namespace brivel {

class BrivelCloud : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(qint64 bytesSent READ bytesSent NOTIFY changed)
    Q_PROPERTY(qint64 bytesTotal READ bytesTotal NOTIFY changed)
    Q_PROPERTY(double secondsLeft READ secondsLeft NOTIFY changed)

public:
    // Files above this many bytes are refused before anything is sent.
    static constexpr qint64 maxUploadBytes = 1'000'000'000;

    struct Dependencies {
        QUrl origin;                  // scheme and host of the service, no path
        QString storageHostSuffix;    // presigned upload hosts end with this (it begins with ".")
        std::shared_ptr<HTTPTransport> transport;
        std::shared_ptr<FileUploading> fileUpload;
        std::shared_ptr<CloudSessionStoring> store;
        std::function<void(const QString&)> log;  // never given a cookie, password or address token
        std::function<double()> clock;            // monotonic seconds (live: steadySeconds)
    };
    // The steady clock in seconds.
    static double steadySeconds();

    // The service's published origin and storage suffix, or those of BRIVEL_CLOUD_ORIGIN and
    // BRIVEL_CLOUD_STORAGE_SUFFIX when set (tests point them at servers on 127.0.0.1). The origin
    // is replaced only by an https one or an http one on the loopback interface.
    static QUrl defaultOrigin();
    static QString defaultStorageHostSuffix();

    // Every dependency is required: throws std::invalid_argument naming the empty ones.
    explicit BrivelCloud(Dependencies dependencies, QObject* parent = nullptr);
    ~BrivelCloud() override;

    bool isSignedIn() const { return signedIn; }
    bool isBusy() const { return busy; }
    QString status() const { return statusText; }
    QString link() const { return shareLink; }
    double progress() const { return fraction; }
    qint64 bytesSent() const { return sent; }
    qint64 bytesTotal() const { return total; }
    // From the upload's recent progress (TransferPace); -1 before it has any, or while it stalls.
    double secondsLeft() const;
    QUrl origin() const { return deps.origin; }
    // Whether the session stored at creation has been read.
    bool isReady() const { return ready; }

    Q_INVOKABLE void signIn(const QString& email, const QString& password);
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void uploadAndShare(const QString& path);
    // Stops the running operation; it ends with its cancellation status.
    Q_INVOKABLE void cancel();

    // https, a host ending with the storage suffix (not the bare suffix), no user or password.
    static bool validateUploadURL(const QUrl& url, const QString& storageHostSuffix);

signals:
    void changed();

public:
    // How an operation stopped, inside the worker.
    struct Failure {
        QString message;
        bool cancelled = false;  // stopped by the user
        bool timedOut = false;   // the service stopped answering
    };

private:
    struct ReadyVideo {
        QString id;
        QString path;
    };

    // Worker side; these throw Failure.
    HTTPReply request(const QString& path, const QByteArray& method, const std::optional<QJsonObject>& body,
                      std::stop_token stop);
    void forgetSession();
    QString share(const QString& id, const QString& title, std::stop_token stop);
    void runUpload(const QString& path, std::stop_token stop);

    void post(std::function<void()> work);
    void setStatus(const QString& text);
    void start(std::function<void(std::stop_token)> work);
    double now() const;

    Dependencies deps;
    // GUI side.
    bool signedIn = false;
    bool busy = false;
    bool ready = false;
    QString statusText;
    QString shareLink;
    double fraction = 0;
    qint64 sent = 0;
    qint64 total = 0;
    TransferPace pace;
    // While the file is sent: the estimate is read anew every second, so that it goes when the
    // bytes stop coming.
    QTimer paceTick;
    // Worker side: touched only by the one running operation.
    std::optional<QString> cookie;
    std::optional<ReadyVideo> readyVideo;
    std::jthread worker;
};

}  // namespace brivel
