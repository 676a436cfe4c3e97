/*
 * Tests the pure helpers of the Drive resumable upload: the request that opens an upload session,
 * the per-chunk PUT with its byte range, the mapping of each reply to the next step, and header
 * lookup.
 */
#include "CloudUpload/ResumableUpload.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace brivel {
namespace {

// The session request carries the token, the file's content type and a JSON body that holds only
// the name; the builder sets no Content-Length.
TEST(ResumableUploadTest, InitRequestOpensASessionWithOnlyTheName) {
    const HTTPRequest request = ResumableUpload::initRequest("tok", QStringLiteral("Brivel \"1\".mp4"), "video/mp4");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.toString(),
              QStringLiteral("https://www.googleapis.com/upload/drive/v3/files?uploadType=resumable"));
    EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(request.header("X-Upload-Content-Type"), QByteArray("video/mp4"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    EXPECT_FALSE(request.header("Content-Length"));
    const auto body = QJsonDocument::fromJson(*request.body).object();
    EXPECT_EQ(body, (QJsonObject{{"name", QStringLiteral("Brivel \"1\".mp4")}}));
}

TEST(ResumableUploadTest, ChunkRequestsCarryTheirRangeAndNoAuthorization) {
    const QUrl session(QStringLiteral("http://127.0.0.1:1/upload?upload_id=x"));
    const qint64 total = 20'000'000;
    // chunkSize is 8,388,608 bytes, so the first chunk covers bytes 0 to 8,388,607 of 20,000,000.
    const HTTPRequest first = ResumableUpload::chunkRequest(session, QByteArray(ResumableUpload::chunkSize, 'a'), 0, total);
    EXPECT_EQ(first.method, "PUT");
    EXPECT_EQ(first.url, session);
    EXPECT_EQ(first.body->size(), 8'388'608);
    EXPECT_EQ(first.header("Content-Range"), QByteArray("bytes 0-8388607/20000000"));
    // Content-Range is the only header, so chunks go to the session URL without Authorization.
    EXPECT_EQ(first.headers.size(), 1);
    // The third chunk starts at 2 × 8,388,608 = 16,777,216 and holds the remaining 20,000,000 −
    // 16,777,216 = 3,222,784 bytes, so it ends at 19,999,999.
    const HTTPRequest last = ResumableUpload::chunkRequest(session, QByteArray(3'222'784, 'c'), 16'777'216, total);
    EXPECT_EQ(last.header("Content-Range"), QByteArray("bytes 16777216-19999999/20000000"));
}

TEST(ResumableUploadTest, RepliesBecomeTheNextStep) {
    using O = ChunkOutcome;
    struct Case {
        int status;
        HTTPHeaders headers;
        QByteArray body;
        ChunkOutcome expected;
    };
    // For a 308, the next offset is the end of its Range plus one, whatever the case of the header
    // name. No Range, an open or spaced range, or an end at the largest qint64 (where adding one
    // would overflow) restarts from 0. Codes 500 to 599 retry the chunk, 401 asks for a token
    // refresh, and other codes fail, using the JSON error message when there is one.
    const Case cases[] = {
        {201, {}, R"({"kind":"drive#file","id":"F1","name":"x"})", O::done("F1")},
        {200, {}, R"({"id":"F2"})", O::done("F2")},
        {200, {}, R"({"id":7})", O::failed("Missing file id in response")},
        {200, {}, "<html>", O::failed("Missing file id in response")},
        {308, {{"Range", "bytes=0-8388607"}}, {}, O::continueFrom(8'388'608)},
        {308, {{"range", "bytes=0-8388607"}}, {}, O::continueFrom(8'388'608)},
        {308, {}, {}, O::continueFrom(0)},
        {308, {{"Range", "bytes=0-"}}, {}, O::continueFrom(0)},
        {308, {{"Range", "bytes=0- 5"}}, {}, O::continueFrom(0)},
        {308, {{"Range", "bytes=0-9223372036854775807"}}, {}, O::continueFrom(0)},
        {401, {}, R"({"error":{"message":"expired"}})", O::needsAuthRefresh()},
        {500, {}, {}, O::retrySameChunk()},
        {503, {}, {}, O::retrySameChunk()},
        {599, {}, {}, O::retrySameChunk()},
        {499, {}, {}, O::failed("Upload failed with status 499")},
        {600, {}, {}, O::failed("Upload failed with status 600")},
        {429, {}, {}, O::failed("Upload failed with status 429")},
        {404, {}, R"({"error":{"code":404,"message":"File not found: x."}})", O::failed("File not found: x.")},
        {403, {}, {}, O::failed("Upload failed with status 403")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResumableUpload::interpret(c.status, c.headers, c.body, 123), c.expected)
            << c.status << " " << c.body.toStdString();
    }
}

TEST(ResumableUploadTest, HeaderLookupPrefersTheExactName) {
    // An exact-case match wins over a case-insensitive one; no match gives nullopt.
    const HTTPHeaders headers{{"location", "low"}, {"Location", "exact"}};
    EXPECT_EQ(ResumableUpload::headerValue(headers, "Location"), QStringLiteral("exact"));
    EXPECT_EQ(ResumableUpload::headerValue(headers, "LOCATION"), QStringLiteral("low"));
    EXPECT_FALSE(ResumableUpload::headerValue(headers, "Range"));
}

}  // namespace
}  // namespace brivel
