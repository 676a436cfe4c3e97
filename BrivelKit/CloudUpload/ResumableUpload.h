#pragma once
// The Drive resumable upload without its input and output: the request that opens an upload
// session, the request of each chunk, and the reading of a chunk's reply.

#include "CloudUpload/ChunkOutcome.h"
#include "CloudUpload/GoogleServices.h"
#include "CloudUpload/HTTPRequest.h"
#include "CloudUpload/HTTPTransport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace brivel::ResumableUpload {

// Every chunk but the last has this many bytes.
inline constexpr qint64 chunkSize = 8'388'608;

// POST to the upload endpoint with the bearer token; the content type travels only in
// "X-Upload-Content-Type"; the body is {"name": fileName}.
HTTPRequest initRequest(const QString& accessToken, const QString& fileName, const QString& mimeType,
                        const GoogleServices& services = GoogleServices::published());

// PUT of the chunk's bytes to the session address with "Content-Range: bytes a-b/total" and no
// other header.
HTTPRequest chunkRequest(const QUrl& sessionURL, const QByteArray& chunk, qint64 offset, qint64 total);

// The next step after a chunk's reply; `sentUpTo` (the offset just after the chunk) never
// changes the outcome.
ChunkOutcome interpret(int status, const HTTPHeaders& headers, const QByteArray& body, qint64 sentUpTo);

// The value under exactly `name`, else under the first name equal to it ignoring case.
std::optional<QString> headerValue(const HTTPHeaders& headers, const QString& name);

// The service's own message ("error"."message") of an error reply, else
// "Upload failed with status <status>".
QString errorMessage(const QByteArray& body, int status);

}  // namespace brivel::ResumableUpload
