/*
 * Test doubles for the cloud client. FakeCloud answers API requests and storage uploads from a
 * default script that a hook can override, and records each call. SteppedUpload lets a test
 * release the progress reports and the end of an upload one at a time. The two memory stores keep
 * a session cookie or a token record and can refuse saves. Each double guards its state with a
 * mutex, since calls may come from a thread other than the test's.
 */
#pragma once
// A scripted Brivel Cloud service (API and storage in one), and in-memory stores for its session
// and for the Drive account's tokens.

#include "CloudUpload/BrivelCloud.h"
#include "CloudUpload/StoredTokens.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace brivel {

// The cloud service and its storage in one: scripted by (method, path) with a default that
// makes every step succeed.
class FakeCloud final : public HTTPTransport, public FileUploading {
public:
    // What a call carried. The body is parsed as a JSON object, which is empty when the body is
    // missing or not an object; the cookie is empty when absent.
    struct Sent {
        QByteArray method;
        QUrl url;
        QByteArray cookie;
        QJsonObject body;
    };
    // Asked after each call is recorded; returning nullopt falls through to the default script.
    std::function<std::optional<HTTPResult>(const Sent&)> hook;
    // Given out by create; the call log shows its PUT as `PUT /v1`.
    QString uploadURL = QStringLiteral("https://bucket.storage.example/v1?sig=abc");
    QString shareToken = QString(48, QLatin1Char('a'));

    // A stopped call returns cancelled without being recorded. The body is read from request.body
    // only; the second parameter is ignored.
    HTTPResult send(const HTTPRequest& request, std::optional<QByteArray>, std::stop_token stop) override {
        if (stop.stop_requested()) return HTTPTransportError{HTTPTransportError::Kind::cancelled, {}};
        const Sent sent{request.method, request.url, request.header("Cookie").value_or(QByteArray()),
                        QJsonDocument::fromJson(request.body.value_or(QByteArray())).object()};
        record(sent);
        if (hook) {
            if (auto reply = hook(sent)) return *reply;
        }
        const QString path = request.url.path();
        if (path == QLatin1String("/api/auth/login")) {
            // Two cookies in one header, separated by a newline, so the client must pick out the
            // session one.
            return HTTPReply{200, "{}", {{"Set-Cookie", "other=1; Path=/\nbrivel_session=S3CR3T; HttpOnly; Path=/"}}};
        }
        if (path == QLatin1String("/api/cloud/videos") && request.method == "POST") {
            return HTTPReply{200, QJsonDocument(QJsonObject{{"id", "v1"}, {"url", uploadURL}}).toJson(), {}};
        }
        if (path == QLatin1String("/api/cloud/videos") && request.method == "GET") {
            // v1 is the id that create returns; v0 is another video whose token must not be used.
            const QJsonArray videos{QJsonObject{{"id", "v0"}, {"share_token", QString(48, 'b')}},
                                    QJsonObject{{"id", "v1"}, {"share_token", shareToken}}};
            return HTTPReply{200, QJsonDocument(QJsonObject{{"videos", videos}}).toJson(), {}};
        }
        return HTTPReply{200, "{}", {}};
    }

    // Checks that no Origin header goes to storage and that Content-Length equals the file's size,
    // then reports half the file once. The hook runs after that report and before the stop check,
    // so a scripted reply wins over cancellation.
    HTTPResult sendFile(const HTTPRequest& request, const QString& path, const Progress& progress,
                        std::stop_token stop) override {
        const Sent sent{request.method, request.url, request.header("Cookie").value_or(QByteArray()), {}};
        record(sent);
        EXPECT_FALSE(request.header("Origin"));
        EXPECT_EQ(request.header("Content-Length"), QByteArray::number(QFileInfo(path).size()));
        progress(QFileInfo(path).size() / 2, QFileInfo(path).size());
        if (hook) {
            if (auto reply = hook(sent)) return *reply;
        }
        if (stop.stop_requested()) return HTTPTransportError{HTTPTransportError::Kind::cancelled, {}};
        return HTTPReply{200, {}, {}};
    }

    // Each entry is the method and the URL path; the host and query are not logged.
    std::vector<QString> calls() {
        std::lock_guard lock(mutex);
        return log;
    }
    std::vector<Sent> requests() {
        std::lock_guard lock(mutex);
        return sent;
    }

private:
    void record(const Sent& s) {
        std::lock_guard lock(mutex);
        log.push_back(QString::fromLatin1(s.method) + QLatin1Char(' ') + s.url.path());
        sent.push_back(s);
    }
    std::mutex mutex;
    std::vector<QString> log;
    std::vector<Sent> sent;
};

// The storage PUT of a test: each progress report is sent when the test asks for it; the upload
// ends when the test lets it.
class SteppedUpload final : public FileUploading {
public:
    // Waits until a step is queued, end() is called or a stop is requested. A stop wins, and
    // queued steps are reported before end() takes effect. The lock is released before each
    // report, so the callback may call report() itself.
    HTTPResult sendFile(const HTTPRequest&, const QString&, const Progress& progress, std::stop_token stop) override {
        started = true;
        for (;;) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return !steps.empty() || finish || stop.stop_requested(); });
            if (stop.stop_requested()) return HTTPTransportError{HTTPTransportError::Kind::cancelled, {}};
            if (steps.empty()) return HTTPReply{200, {}, {}};
            const qint64 bytes = steps.front();
            steps.pop_front();
            lock.unlock();
            progress(bytes, total);
        }
    }
    void report(qint64 bytes) {
        std::lock_guard lock(mutex);
        steps.push_back(bytes);
        wake.notify_all();
    }
    void end() {
        std::lock_guard lock(mutex);
        finish = true;
        wake.notify_all();
    }
    // Every report gives this total, whatever file was passed.
    static constexpr qint64 total = 10'000'000;
    // Set on entry, so a test can poll for the upload having begun.
    std::atomic<bool> started{false};

private:
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<qint64> steps;
    bool finish = false;
};

class MemorySessionStore final : public CloudSessionStoring {
public:
    std::optional<QString> load() override {
        std::lock_guard lock(mutex);
        return value;
    }
    // Nullopt means the cookie was saved; with `refuse` set, it returns error text and keeps the
    // old value.
    std::optional<QString> save(const QString& cookie) override {
        std::lock_guard lock(mutex);
        if (refuse) return QStringLiteral("refused");
        value = cookie;
        return std::nullopt;
    }
    void remove() override {
        std::lock_guard lock(mutex);
        value.reset();
    }
    std::mutex mutex;
    std::optional<QString> value;
    bool refuse = false;
};

// Keeps the record in memory and counts saves; a refused save keeps the earlier record, as the
// live store does.
class MemoryTokenStore final : public TokenStoring {
public:
    // Counts every attempt, refused ones included.
    std::optional<QString> save(const StoredTokens& tokens) override {
        std::lock_guard lock(mutex);
        ++saves;
        if (refuseSaves) return QStringLiteral("refused");
        stored = tokens;
        return std::nullopt;
    }
    std::optional<StoredTokens> load() override {
        std::lock_guard lock(mutex);
        return stored;
    }
    void remove() override {
        std::lock_guard lock(mutex);
        stored.reset();
    }
    std::mutex mutex;
    std::optional<StoredTokens> stored;
    bool refuseSaves = false;
    int saves = 0;
};

}  // namespace brivel
