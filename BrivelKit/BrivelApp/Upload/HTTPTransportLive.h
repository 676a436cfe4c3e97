#pragma once
// HTTP over Qt Network (TLS through Qt's OpenSSL backend, certificates always checked).
// Redirects are never followed: a 3xx reply comes back as it is.

#include "CloudUpload/HTTPTransport.h"

#include <QList>
#include <QSslCertificate>

#include <functional>

namespace brivel {

// Sends a file's bytes as a request body, streamed from disk.
class FileUploading {
public:
    using Progress = std::function<void(qint64 sent, qint64 total)>;  // on the sending thread
    virtual ~FileUploading() = default;
    virtual HTTPResult sendFile(const HTTPRequest& request, const QString& path, const Progress& progress,
                                std::stop_token stop = {}) = 0;
};

class HTTPTransportLive final : public HTTPTransport, public FileUploading {
public:
    // `extraAuthorities` are trusted beside the system's certificate authorities (tests add the
    // authority of their own loopback server; nothing is ever trusted without a check).
    explicit HTTPTransportLive(QList<QSslCertificate> extraAuthorities = {});

    // Each call runs its own network access manager and event loop in the calling thread, so
    // any worker thread may send; the GUI thread must not.
    HTTPResult send(const HTTPRequest& request, std::optional<QByteArray> body, std::stop_token stop = {}) override;
    HTTPResult sendFile(const HTTPRequest& request, const QString& path, const Progress& progress,
                        std::stop_token stop = {}) override;

private:
    QList<QSslCertificate> extraAuthorities;
};

}  // namespace brivel
