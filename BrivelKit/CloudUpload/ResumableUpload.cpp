/*
 * Builds the requests of a Drive resumable upload and maps each chunk reply to the next step.
 * initRequest opens the session, and chunkRequest sends bytes at an offset. interpret reads the
 * status, reads the Range header through headerValue and decimal, and reads error bodies through
 * errorMessage.
 */
#include "CloudUpload/ResumableUpload.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace brivel::ResumableUpload {
namespace {

std::optional<QJsonObject> jsonObject(const QByteArray& body) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

// Digits with an optional leading sign and nothing else.
std::optional<qint64> decimal(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        // Only a sign in first position and ASCII digits pass, so spaces, a trailing sign or
        // "12abc" give nothing.
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9'))) return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // A lone sign, or a value beyond qint64, makes toLongLong fail, and that also gives nothing.
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

HTTPRequest initRequest(const QString& accessToken, const QString& fileName, const QString& mimeType,
                        const GoogleServices& services) {
    HTTPRequest request;
    request.url = QUrl(services.driveOrigin + QStringLiteral("/upload/drive/v3/files?uploadType=resumable"));
    request.method = "POST";
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setHeader("X-Upload-Content-Type", mimeType.toUtf8());
    request.setHeader("Content-Type", "application/json; charset=UTF-8");
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("name"), fileName}}).toJson(QJsonDocument::Compact);
    return request;
}

HTTPRequest chunkRequest(const QUrl& sessionURL, const QByteArray& chunk, qint64 offset, qint64 total) {
    HTTPRequest request;
    request.url = sessionURL;
    request.method = "PUT";
    // The range is inclusive. Offset 8388608 with an 8388608-byte chunk of a 20000000-byte file
    // gives "bytes 8388608-16777215/20000000".
    const qint64 last = offset + chunk.size() - 1;
    request.setHeader("Content-Range", "bytes " + QByteArray::number(offset) + '-' + QByteArray::number(last) +
                                           '/' + QByteArray::number(total));
    request.body = chunk;
    return request;
}

ChunkOutcome interpret(int status, const HTTPHeaders& headers, const QByteArray& body, qint64 /*sentUpTo*/) {
    if (status == 200 || status == 201) {
        const auto object = jsonObject(body);
        // A success reply without a text "id" counts as a failure, not as a finished upload.
        if (object && object->value(QStringLiteral("id")).isString()) {
            return ChunkOutcome::done(object->value(QStringLiteral("id")).toString());
        }
        return ChunkOutcome::failed(QStringLiteral("Missing file id in response"));
    }
    if (status == 401) return ChunkOutcome::needsAuthRefresh();
    if (status == 308) {
        // "bytes=0-8388607": the service holds bytes up to and including the end of the range.
        const auto range = headerValue(headers, QStringLiteral("Range"));
        // A 308 with no Range header, or one without a dash or a valid end, is read as no bytes
        // held, so sending starts again at offset 0.
        if (!range) return ChunkOutcome::continueFrom(0);
        const auto dash = range->indexOf(QLatin1Char('-'));
        if (dash < 0) return ChunkOutcome::continueFrom(0);
        const auto end = decimal(range->mid(dash + 1));
        // The largest qint64 is refused because adding one to it would overflow.
        if (!end || *end < 0 || *end == std::numeric_limits<qint64>::max()) return ChunkOutcome::continueFrom(0);
        // For "bytes=0-8388607" the text after the dash is "8388607", so the next chunk starts at
        // 8388608.
        return ChunkOutcome::continueFrom(*end + 1);
    }
    // Server errors resend the same chunk. Every other status ends the upload with a message.
    if (status >= 500 && status <= 599) return ChunkOutcome::retrySameChunk();
    return ChunkOutcome::failed(errorMessage(body, status));
}

std::optional<QString> headerValue(const HTTPHeaders& headers, const QString& name) {
    // Exact matches are searched first, so "Range" wins over an earlier "range".
    for (const auto& [key, value] : headers) {
        if (key == name) return value;
    }
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

QString errorMessage(const QByteArray& body, int status) {
    if (const auto object = jsonObject(body)) {
        const auto error = object->value(QStringLiteral("error"));
        if (error.isObject()) {
            const auto message = error.toObject().value(QStringLiteral("message"));
            if (message.isString()) return message.toString();
        }
    }
    // A body {"error":{"message":"Rate limit"}} gives "Rate limit", while a non-JSON body with
    // status 403 gives "Upload failed with status 403".
    return QStringLiteral("Upload failed with status %1").arg(status);
}

}  // namespace brivel::ResumableUpload
