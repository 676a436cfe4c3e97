#pragma once
// The one seam every Google Drive request passes through. The upload logic builds complete
// requests and reads replies; an HTTPTransport only carries them.

#include "CloudUpload/HTTPRequest.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <stop_token>
#include <variant>

namespace brivel {

// Header fields of a reply, name to value, in the order the transport delivered them. Names
// keep their letter case; a lookup that must ignore case does so itself.
using HTTPHeaders = QList<QPair<QString, QString>>;

// A reply: every status code is a reply, a 308, 401 or 503 as much as a 200.
struct HTTPReply {
    int status = 0;
    QByteArray body;
    HTTPHeaders headers;
};

// Why a request got no reply at all. The upload loop retries some kinds.
struct HTTPTransportError {
    enum class Kind {
        timedOut = 1,
        networkConnectionLost,
        notConnectedToInternet,
        cannotConnectToHost,
        cancelled,
        badServerResponse,
        other,
    };
    Kind kind = Kind::other;
    QString message;  // for the log; never holds a token
};

using HTTPResult = std::variant<HTTPReply, HTTPTransportError>;

// Upload and sign-in work runs on worker threads, one request after another, so the seam is a
// blocking call: never call it on the GUI thread.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;

    // Sends `request` and waits for the whole reply or the failure; `body`, when given, replaces
    // the request's own body. A stop request ends the wait with Kind::cancelled. Safe to call
    // from any number of threads at once.
    virtual HTTPResult send(const HTTPRequest& request, std::optional<QByteArray> body,
                            std::stop_token stop = {}) = 0;
};

}  // namespace brivel
