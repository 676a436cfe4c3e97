#pragma once
// A Brivel Cloud service over HTTPS on 127.0.0.1, for tests and benchmarks: sign-in with a
// session cookie, video creation with a storage address on the same server, the storage PUT
// (bodies are hashed and counted as they arrive, never kept), finalize, share and the list.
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
    std::atomic<QObject*> loop{nullptr};
};

}  // namespace brivel::test
