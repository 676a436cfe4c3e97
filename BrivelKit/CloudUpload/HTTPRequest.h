#pragma once
// A complete HTTP request as the upload logic builds it: address, method, header fields in
// order, time-out and an optional body. Sent through an HTTPTransport.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <optional>

namespace brivel {

struct HTTPRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::seconds timeout{60};
    std::optional<QByteArray> body;

    // The value of the first field named `name` (exact spelling), if any.
    std::optional<QByteArray> header(const QByteArray& name) const;
    // Sets `name` to `value`, replacing an earlier field of that name.
    void setHeader(const QByteArray& name, const QByteArray& value);

    bool operator==(const HTTPRequest&) const = default;
};

}  // namespace brivel
