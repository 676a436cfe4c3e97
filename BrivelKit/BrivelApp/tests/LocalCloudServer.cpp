#include "LocalCloudServer.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include <sys/socket.h>

namespace brivel::test {
namespace {

// Deleters, so that OpenSSL objects are freed however the function leaves, thrown errors included.
struct PkeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct X509Free { void operator()(X509* c) const { X509_free(c); } };
struct BioFree { void operator()(BIO* b) const { BIO_free(b); } };
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

// Turns an OpenSSL failure into an exception carrying the label of the step.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

// The context names issuer and subject so that extensions can refer to them. The extension is
// appended (-1) and then freed here, since X509_add_ext keeps its own copy.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension && X509_add_ext(cert, extension, -1), "certificate extension");
    X509_EXTENSION_free(extension);
}

Cert certificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey) {
    Cert cert(X509_new());
    check(X509_set_version(cert.get(), 2), "version");
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    check(X509_set_pubkey(cert.get(), key), "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)), "issuer");
    if (!issuer) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signature");
    return cert;
}

// Writes into a memory BIO and copies its bytes into the QByteArray before the BIO is freed.
template <class Write>
QByteArray pem(Write write) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    check(write(bio.get()), "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, size);
}

// One connection: the request head, then the body (hashed when it is the storage PUT).
struct Exchange {
    QByteArray head;
    bool headDone = false;
    QByteArray method, path, cookie;
    qint64 length = 0;
    qint64 received = 0;
    QByteArray smallBody;
    QByteArray chunkBody;  // a Drive chunk, kept whole until it is acknowledged
    QCryptographicHash hash{QCryptographicHash::Sha256};
    std::optional<LocalCloudServer::Fault> fault;
    bool stalled = false;
};

// Only bucket and upload-session PUTs count towards bodyBytesRead.
bool isUpload(const QByteArray& method, const QByteArray& path) {
    return method == "PUT" && (path.startsWith("/bucket/") || path.startsWith("/upload/session/"));
}

// Matches names ignoring case, so callers pass lowercase names. Lines are split on '\n' and the
// trailing '\r' goes with trimmed(); a missing header gives an empty value.
QByteArray header(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name) return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Any status other than 200 is labelled "Error". Extra headers must end with CRLF, and Connection:
// close matches the disconnect after every reply.
QByteArray reply(int status, const QByteArray& body, const QByteArray& extra = {}) {
    return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

}  // namespace

// Two P-256 keys: the authority signs itself with serial 1, then signs the server certificate with
// serial 2. Only the PEM text is kept; the keys are freed on return.
TestAuthority TestAuthority::make() {
    Pkey authorityKey(EVP_EC_gen("P-256"));
    Pkey serverKey(EVP_EC_gen("P-256"));
    check(authorityKey && serverKey, "key generation");
    const Cert authority = certificate(authorityKey.get(), "Brivel Test Authority", 1, nullptr, authorityKey.get());
    const Cert server = certificate(serverKey.get(), "127.0.0.1", 2, authority.get(), authorityKey.get());
    TestAuthority result;
    result.authorityPem = pem([&](BIO* b) { return PEM_write_bio_X509(b, authority.get()); });
    result.serverCertificatePem = pem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); });
    result.serverKeyPem = pem([&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return result;
}

LocalCloudServer::LocalCloudServer() : keys(TestAuthority::make()) {
    // The future is taken before start(), so the value run() sets reaches it; port.get() blocks
    // until the server is listening.
    auto port = started.get_future();
    start();
    portNumber = port.get();
}

LocalCloudServer::~LocalCloudServer() {
    // The loop lives on the server thread, so quit is queued to it; wait() then joins. loop is set
    // before the port is published, so it is non-null once the constructor has returned.
    if (QObject* eventLoop = loop.load()) QMetaObject::invokeMethod(eventLoop, "quit", Qt::QueuedConnection);
    wait();
}

// The authority clients must add to trust the server certificate.
QSslCertificate LocalCloudServer::authority() const { return QSslCertificate(keys.authorityPem, QSsl::Pem); }

// Returns a copy taken under the lock, so the test can read it while requests keep arriving.
std::vector<LocalCloudServer::Received> LocalCloudServer::requests() const {
    std::lock_guard lock(mutex);
    return log;
}

// Each fault is queued with the prefix and used up by the first later request whose path starts
// with it.
void LocalCloudServer::script(const QByteArray& pathPrefix, std::vector<Fault> scripted) {
    std::lock_guard lock(mutex);
    for (const Fault fault : scripted) faults.emplace_back(pathPrefix, fault);
}

std::size_t LocalCloudServer::faultsLeft() const {
    std::lock_guard lock(mutex);
    return faults.size();
}

qint64 LocalCloudServer::driveBytes() const {
    std::lock_guard lock(mutex);
    return driveStored;
}

QByteArray LocalCloudServer::driveSha256() const {
    std::lock_guard lock(mutex);
    return driveHash;
}

qint64 LocalCloudServer::uploadedBytes() const {
    std::lock_guard lock(mutex);
    return storedBytes;
}

QByteArray LocalCloudServer::uploadedSha256() const {
    std::lock_guard lock(mutex);
    return storedHash;
}

// Every Qt object is made on this thread, so all signals are handled by this event loop. Port 0
// lets the system pick a free port.
void LocalCloudServer::run() {
    QEventLoop eventLoop;
    QSslServer server;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(keys.serverCertificatePem, QSsl::Pem));
    tls.setPrivateKey(QSslKey(keys.serverKeyPem, QSsl::Ec, QSsl::Pem));
    // No client certificate is asked for, and ALPN offers only HTTP/1.1, the only protocol the
    // parser below reads.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    server.setSslConfiguration(tls);
    server.setHandshakeTimeout(60'000);
    server.listen(QHostAddress::LocalHost, 0);
    // Small receive buffers (inherited by every connection), so that a server that stops reading
    // soon stops the client's bytes too, as a busy service far away does.
    const int receiveBuffer = 64 * 1024;
    setsockopt(static_cast<int>(server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // One running hash and total for the Drive upload across all its chunk connections; driveTotal
    // lives on this frame, which outlasts every handler while exec runs.
    auto driveRunning = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    qint64 driveTotal = -1;

    // The exact Cookie value every cookie-protected route requires.
    const QByteArray cookieHeader = QByteArray("brivel_session=") + session;
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
        // Drains every pending connection, since one signal may stand for several.
        while (auto* socket = qobject_cast<QSslSocket*>(server.nextPendingConnection())) {
            auto exchange = std::make_shared<Exchange>();
            // Bodies are taken as they are handled, so a large upload never piles up here.
            socket->setReadBufferSize(64 * 1024);
            // A socket deletes itself once the client disconnects.
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QSslSocket::readyRead, socket, [=, this, &driveTotal] {
                Exchange& x = *exchange;
                // A stalled exchange ignores further data, leaving the client's bytes unread.
                if (x.stalled) return;
                // A request that is to stall or be reset halfway reads no further than half of its body.
                const bool halfway = x.fault && *x.fault != Fault::error500;
                // Example: length 1000, 300 received, fault stall gives half = 500 - 300 = 200, so
                // at most 200 more bytes are read and the fault fires at 500. Before the head is
                // parsed, half is -1 and everything is read.
                const qint64 half = x.headDone && halfway ? std::max<qint64>(0, x.length / 2 - x.received) : -1;
                QByteArray data = half >= 0 ? socket->read(half) : socket->readAll();
                if (!x.headDone) {
                    x.head += data;
                    // The head ends at the first blank line; what follows already belongs to the
                    // body.
                    const qsizetype end = x.head.indexOf("\r\n\r\n");
                    if (end < 0) return;
                    data = x.head.mid(end + 4);
                    x.head.truncate(end);
                    x.headDone = true;
                    // The request line gives method and path. A missing Content-Length gives 0, so
                    // such a request is complete once its head is.
                    const QList<QByteArray> requestLine = x.head.left(x.head.indexOf("\r\n")).split(' ');
                    x.method = requestLine.value(0);
                    x.path = requestLine.value(1);
                    x.cookie = header(x.head, "cookie");
                    x.length = header(x.head, "content-length").toLongLong();
                    // The first scripted fault whose prefix matches is taken and erased, so each
                    // fault hits a single request.
                    std::lock_guard lock(mutex);
                    for (auto it = faults.begin(); it != faults.end(); ++it) {
                        if (!x.path.startsWith(it->first)) continue;
                        x.fault = it->second;
                        faults.erase(it);
                        break;
                    }
                }
                x.received += data.size();
                if (isUpload(x.method, x.path)) bodyBytesRead += data.size();
                x.hash.addData(data);
                // Upload-session chunks are kept whole, since they are hashed into the Drive file
                // only when accepted.
                if (x.path.startsWith("/upload/session/")) x.chunkBody += data;
                // Only the first 64 KiB are kept for parsing, enough for the login JSON.
                if (x.smallBody.size() < 65536) x.smallBody += data.left(65536 - x.smallBody.size());
                // Stall and reset fire at half the body, the 500 only after the whole body, so the
                // client is writing no longer when the reply comes.
                if (x.fault && x.received >= (halfway ? x.length / 2 : x.length)) {
                    switch (*x.fault) {
                    case Fault::stall:  // reads nothing more and never answers
                        x.stalled = true;
                        return;
                    case Fault::reset:
                        socket->abort();
                        return;
                    case Fault::error500:  // once the whole body arrived, so that the client reads the reply
                        socket->write(reply(500, R"({"error":{"message":"Backend Error"}})"));
                        socket->disconnectFromHost();
                        x.stalled = true;
                        return;
                    }
                }
                // Waits for the rest of the body before logging and answering.
                if (x.received < x.length) return;

                {
                    std::lock_guard lock(mutex);
                    // Only complete requests are logged, with the cookie and the byte count
                    // received.
                    log.push_back({x.method, x.path, x.cookie, x.received});
                }
                // The query string is cut before routing, so "/a?x=1" matches "/a".
                const QByteArray path = x.path.left(x.path.indexOf('?') < 0 ? x.path.size() : x.path.indexOf('?'));
                QByteArray answer;
                // Login and token need no credentials; the Drive and upload routes need the bearer
                // token; the bucket PUT needs none; every other route needs the session cookie.
                if (path == "/api/auth/login" && x.method == "POST") {
                    const QJsonObject body = QJsonDocument::fromJson(x.smallBody).object();
                    answer = body.value("email") == QLatin1String(email) && body.value("password") == QLatin1String(password)
                                 ? reply(200, "{}", "Set-Cookie: brivel_session=" + QByteArray(session) + "; HttpOnly; Path=/\r\n")
                                 : reply(401, R"({"error":"Wrong e-mail or password."})");
                } else if (path == "/token" && x.method == "POST") {
                    answer = reply(200, QJsonDocument(QJsonObject{{"access_token", accessToken},
                                                                  {"refresh_token", refreshToken},
                                                                  {"expires_in", 3600}})
                                            .toJson(QJsonDocument::Compact));
                } else if (path.startsWith("/drive/") || path.startsWith("/upload/")) {
                    const QByteArray bearer = QByteArray("Bearer ") + accessToken;
                    // Creating an upload answers a Location on this server's session path with the
                    // upload id.
                    if (path == "/upload/drive/v3/files" && x.method == "POST") {
                        answer = header(x.head, "authorization") == bearer
                                     ? reply(200, {}, "Location: " + origin().toLatin1() + "/upload/session/s1?upload_id=" +
                                                          uploadID + "\r\n")
                                     : reply(401, "{}");
                    } else if (path == "/upload/session/s1" && x.method == "PUT") {
                        // "bytes first-last/total": taken when it continues the file, else the
                        // stored range is answered again.
                        const QByteArray range = header(x.head, "content-range").mid(6);
                        // Example: "bytes 0-262143/1000000" gives first 0 and total 1000000. A
                        // chunk is added only if it starts at the stored end; a repeated chunk is
                        // not added twice and the stored range is answered again.
                        const qint64 first = range.left(range.indexOf('-')).toLongLong();
                        driveTotal = range.mid(range.indexOf('/') + 1).toLongLong();
                        std::lock_guard lock(mutex);
                        if (first == driveStored) {
                            driveRunning->addData(x.chunkBody);
                            driveStored += x.chunkBody.size();
                        }
                        // Once the stored bytes reach the total, the hash is final and the file id
                        // is returned.
                        if (driveStored == driveTotal) {
                            driveHash = driveRunning->result();
                            answer = reply(200, R"({"id":"f1","name":"video.mp4"})");
                        } else {
                            // 308 asks for more; the Range header is sent only when some bytes are
                            // stored, as 0 through the last stored byte.
                            answer = reply(308, {}, driveStored == 0 ? QByteArray()
                                                                     : "Range: bytes=0-" + QByteArray::number(driveStored - 1) + "\r\n");
                        }
                    } else if (header(x.head, "authorization") != bearer) {
                        answer = reply(401, "{}");
                    } else if (path == "/drive/v3/about") {
                        answer = reply(200, QJsonDocument(QJsonObject{{"user", QJsonObject{{"emailAddress", email}}}})
                                                .toJson(QJsonDocument::Compact));
                    } else if (path == "/drive/v3/files/f1/permissions" && x.method == "POST") {
                        answer = reply(200, R"({"id":"anyoneWithLink"})");
                    } else if (path == "/drive/v3/files/f1" && x.method == "GET") {
                        answer = reply(200, QJsonDocument(QJsonObject{{"webViewLink", webLink}}).toJson(QJsonDocument::Compact));
                    } else {
                        answer = reply(404, "{}");
                    }
                } else if (path.startsWith("/bucket/") && x.method == "PUT") {
                    std::lock_guard lock(mutex);
                    storedBytes = x.received;
                    storedHash = x.hash.result();
                    answer = reply(200, {});
                } else if (x.cookie != cookieHeader) {
                    answer = reply(401, R"({"error":"Sign in again."})");
                } else if (path == "/api/auth/logout") {
                    answer = reply(200, "{}");
                } else if (path == "/api/cloud/videos" && x.method == "POST") {
                    // Points the client back at this server's bucket path on the same port.
                    const QString url = QStringLiteral("https://127.0.0.1:%1/bucket/v1?X-Signature=abc").arg(portNumber);
                    answer = reply(200, QJsonDocument(QJsonObject{{"id", "v1"}, {"url", url}}).toJson(QJsonDocument::Compact));
                } else if (path == "/api/cloud/videos" && x.method == "GET") {
                    const QJsonArray videos{QJsonObject{{"id", "v1"}, {"share_token", shareToken()}}};
                    answer = reply(200, QJsonDocument(QJsonObject{{"videos", videos}}).toJson(QJsonDocument::Compact));
                } else if (path == "/api/cloud/videos/v1") {
                    answer = reply(200, "{}");
                } else {
                    answer = reply(404, R"({"error":"Not found."})");
                }
                // One request per connection: the answer is written and the socket closed.
                socket->write(answer);
                socket->disconnectFromHost();
            });
        }
    });
    // Set before the port is published, so the destructor always finds the loop to quit; cleared
    // once exec returns.
    loop = &eventLoop;
    started.set_value(server.serverPort());
    eventLoop.exec();
    loop = nullptr;
}

}  // namespace brivel::test
