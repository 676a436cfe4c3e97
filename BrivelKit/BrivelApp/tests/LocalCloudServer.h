#pragma once
// A Brivel Cloud service over HTTPS on 127.0.0.1, for tests and benchmarks: sign-in with a
// session cookie, video creation with a storage address on the same server, the storage PUT
// (bodies are hashed and counted as they arrive, never kept), finalize, share and the list.
// The same server answers as Google's token endpoint and Drive (the resumable upload with its
// ranges, the reader permission and the web link), and misbehaves on request: a request whose
// path begins with a scripted prefix stalls, has its connection reset or is answered 500, once
// per scripted fault: it stops reading or loses its connection halfway through its body, or is
// answered 500 once its body arrived.
//
// Its certificate comes from a certificate authority made when the server is made; only a
// transport told to trust `authority()` accepts it. The server runs on a thread of its own.

#include <QByteArray>
#include <QSslCertificate>
#include <QString>
#include <QThread>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace brivel::test {

// A new certificate authority and a server certificate it signed for 127.0.0.1.
struct TestAuthority {
    QByteArray authorityPem;
    QByteArray serverCertificatePem;
    QByteArray serverKeyPem;

    static TestAuthority make();
};

class LocalCloudServer : public QThread {
public:
    static constexpr const char* email = "me@example.com";
    static constexpr const char* password = "open sesame";
    static constexpr const char* session = "c2Vzc2lvbi10b2tlbg";
    static QString shareToken() { return QString(48, QLatin1Char('7')); }
    static constexpr const char* accessToken = "ya29.access-S3CR3T";
    static constexpr const char* refreshToken = "1//refresh-S3CR3T";
    static constexpr const char* uploadID = "upload-id-S3CR3T";
    static constexpr const char* webLink = "https://drive.example/file/f1/view";

    enum class Fault { stall, reset, error500 };

    LocalCloudServer();
    ~LocalCloudServer() override;

    quint16 port() const { return portNumber; }
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(portNumber); }
    QSslCertificate authority() const;

    struct Received {
        QByteArray method;
        QByteArray path;
        QByteArray cookie;
        qint64 bodyBytes = 0;
    };
    std::vector<Received> requests() const;
    // The next requests whose path begins with `pathPrefix` meet these faults, one each, in order.
    void script(const QByteArray& pathPrefix, std::vector<Fault> faults);
    std::size_t faultsLeft() const;
    // Body bytes of upload requests (storage PUTs, Drive chunks) this server has read so far, in
    // all; a stalled request reads no more.
    qint64 uploadBytesRead() const { return bodyBytesRead.load(); }
    // The Drive file's bytes acknowledged so far (its resumable ranges), and their hash when whole.
    qint64 driveBytes() const;
    QByteArray driveSha256() const;
    // The storage PUT's body as it arrived.
    qint64 uploadedBytes() const;
    QByteArray uploadedSha256() const;

protected:
    void run() override;

private:
    TestAuthority keys;
    quint16 portNumber = 0;
    std::promise<quint16> started;
    mutable std::mutex mutex;
    std::vector<Received> log;
    qint64 storedBytes = 0;
    QByteArray storedHash;
    std::vector<std::pair<QByteArray, Fault>> faults;
    std::atomic<qint64> bodyBytesRead{0};
    qint64 driveStored = 0;
    QByteArray driveHash;
    std::atomic<QObject*> loop{nullptr};
};

}  // namespace brivel::test
