#pragma once
// The HTTP transport over Qt Network (TLS through Qt's OpenSSL backend, certificates checked).

#include "CloudUpload/HTTPTransport.h"

namespace brivel {

class HTTPTransportLive final : public HTTPTransport {
public:
    // Each call runs its own network access manager and event loop in the calling thread, so
    // any worker thread may send; the GUI thread must not.
    HTTPResult send(const HTTPRequest& request, std::optional<QByteArray> body, std::stop_token stop = {}) override;
};

}  // namespace brivel
