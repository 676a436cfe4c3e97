#pragma once
// HTTP/1.1 over libcurl (TLS with the system's certificate authorities, certificates always
// checked). Redirects are never followed: a 3xx reply comes back as it is. No cookie is kept or
// sent but the request's own, and no proxy is used.
//
// A request that cannot connect within its time-out, or moves less than a byte a second for that
// long (libcurl's low-speed limit, over its few seconds' window), fails with Kind::timedOut; only
// a stop request ends one with Kind::cancelled, at once. Failure messages are for the log and
// never hold an address's query (upload sessions and presigned addresses carry their credentials
// there).

#include "CloudUpload/HTTPTransport.h"

#include <QList>
#include <QSslCertificate>

#include <chrono>
#include <functional>
#include <optional>

namespace brivel {

// Sends a file's bytes as a request body, streamed from disk.
class FileUploading {
public:
    // `acknowledged` counts the body bytes the server has taken off the connection (its TCP
    // stack acknowledged them), never bytes that still wait in this machine's buffers.
    using Progress = std::function<void(qint64 acknowledged, qint64 total)>;  // on the sending thread
    virtual ~FileUploading() = default;
    virtual HTTPResult sendFile(const HTTPRequest& request, const QString& path, const Progress& progress,
                                std::stop_token stop = {}) = 0;
};

class HTTPTransportLive final : public HTTPTransport, public FileUploading {
public:
    struct Options {
        // Trusted in place of the system's certificate authorities, and only for servers on the
        // loopback interface (tests run their own HTTPS servers there).
        QList<QSslCertificate> loopbackAuthorities;
        // Replaces every request's own time-out when set (tests stall servers for seconds, not minutes).
        std::optional<std::chrono::milliseconds> timeout;
    };

    // The authorities of the file named by BRIVEL_TEST_AUTHORITY (PEM), for loopback servers
    // only; none when it is unset. The application's composition passes them in.
    static QList<QSslCertificate> testAuthoritiesFromEnvironment();

    HTTPTransportLive();
    explicit HTTPTransportLive(Options options);

    // Each call runs a libcurl handle of its own in the calling thread, so any worker thread may
    // send; the GUI thread must not.
    HTTPResult send(const HTTPRequest& request, std::optional<QByteArray> body, std::stop_token stop = {}) override;
    HTTPResult sendFile(const HTTPRequest& request, const QString& path, const Progress& progress,
                        std::stop_token stop = {}) override;

    // `message` with every spelling of `url` replaced by its scheme, host and path.
    static QString withoutCredentials(QString message, const QUrl& url);

private:
    std::chrono::milliseconds timeoutOf(const HTTPRequest& request) const;
    Options options;
};

}  // namespace brivel
