// The upload's platform side against real sockets on 127.0.0.1 and a private keyring daemon.
#include "CloudUpload/HTTPTransportLive.h"
#include "CloudUpload/LoopbackServer.h"
#include "CloudUpload/ResumableUpload.h"
#include "CloudUpload/TokenStoreLive.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace brivel {
namespace {

// A one-connection HTTP server on its own thread: reads one request, then answers with
// `reply` (or closes the connection without a word when it is empty).
class OneShotServer {
public:
    // Binds to a loopback port chosen by the OS and blocks on the promise until the thread has it,
    // so the test may connect at once. An empty reply allows up to three connections, waiting ten
    // seconds for the first and one second for each later one; any other reply allows one.
    explicit OneShotServer(QByteArray reply) {
        std::promise<quint16> ready;
        auto port = ready.get_future();
        thread = std::thread([this, reply = std::move(reply), ready = std::move(ready)]() mutable {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            ready.set_value(server.serverPort());
            // Qt sends a request once more when its connection closed without a reply, so an
            // aborting server must abort the resend too.
            for (int connection = 0; connection < (reply.isEmpty() ? 3 : 1); ++connection) {
            // No connection in time ends the thread, leaving `received` as it was.
            if (!server.waitForNewConnection(connection == 0 ? 10'000 : 1'000)) return;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            while (!received.contains("\r\n\r\n") && socket->waitForReadyRead(2000)) received += socket->readAll();
            const qsizetype headEnd = received.indexOf("\r\n\r\n");
            // Headers end at the blank line. The length is searched in lower case so that any
            // capitalisation is found; 16 is the length of `content-length: `.
            const qsizetype lengthAt = received.toLower().indexOf("content-length: ");
            if (lengthAt >= 0 && headEnd >= 0) {
                // For example, `Content-Length: 3\r\n` yields the digits between the 16-character
                // name and the CRLF, which is 3; the body read so far is everything after the
                // four-byte blank line.
                const qint64 length = received.mid(lengthAt + 16, received.indexOf("\r\n", lengthAt) - lengthAt - 16).toLongLong();
                while (received.size() - headEnd - 4 < length && socket->waitForReadyRead(2000)) received += socket->readAll();
            }
            // Aborting resets the connection without any reply, which the client sees as a lost
            // connection.
            if (reply.isEmpty()) {
                socket->abort();
                continue;
            }
            socket->write(reply);
            socket->waitForBytesWritten(2000);
            socket->disconnectFromHost();
            // Waits only if the peer has not already closed.
            if (socket->state() != QAbstractSocket::UnconnectedState) socket->waitForDisconnected(2000);
            }
        });
        portNumber = port.get();
    }
    ~OneShotServer() { thread.join(); }
    quint16 port() const { return portNumber; }
    // Joins the server thread so that `received` is complete and no longer written to. It then
    // leaves a no-op thread, so the destructor's join still has something to join.
    QByteArray request() {
        thread.join();
        thread = std::thread([] {});
        return received;
    }

private:
    std::thread thread;
    quint16 portNumber = 0;
    QByteArray received;
};

// A 503 comes back as a reply, not an error, with its body and headers. The body given to send(),
// `abc`, is what goes on the wire in place of request.body.
TEST(HTTPTransportLiveTest, DeliversEveryStatusWithBodyAndHeaders) {
    OneShotServer server("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nX-Trace: t1\r\n"
                         "Content-Length: 13\r\nConnection: close\r\n\r\n{\"error\":\"x\"}");
    HTTPRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/upload?x=1").arg(server.port()));
    request.method = "PUT";
    request.setHeader("Content-Range", "bytes 0-2/3");
    request.body = "own";
    HTTPTransportLive transport;
    const HTTPResult result = transport.send(request, QByteArray("abc"));
    ASSERT_TRUE(std::holds_alternative<HTTPReply>(result));
    const auto& reply = std::get<HTTPReply>(result);
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, "{\"error\":\"x\"}");
    EXPECT_TRUE(reply.headers.contains(qMakePair(QStringLiteral("X-Trace"), QStringLiteral("t1"))));
    const QByteArray sent = server.request();
    EXPECT_TRUE(sent.startsWith("PUT /upload?x=1 HTTP/1.1\r\n")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("Content-Range: bytes 0-2/3"));
    EXPECT_TRUE(sent.endsWith("\r\n\r\nabc"));
}

// An aborted connection is networkConnectionLost. A refused one is cannotConnectToHost, which
// relies on nothing listening on loopback port 1.
TEST(HTTPTransportLiveTest, ALostConnectionIsATransportFailureToRetry) {
    OneShotServer server{QByteArray()};
    HTTPRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()));
    HTTPTransportLive transport;
    const HTTPResult result = transport.send(request, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<HTTPTransportError>(result));
    EXPECT_EQ(std::get<HTTPTransportError>(result).kind, HTTPTransportError::Kind::networkConnectionLost);

    request.url = QUrl(QStringLiteral("http://127.0.0.1:1/"));
    const HTTPResult refused = transport.send(request, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<HTTPTransportError>(refused));
    EXPECT_EQ(std::get<HTTPTransportError>(refused).kind, HTTPTransportError::Kind::cannotConnectToHost);
}

// Accepts connections on 127.0.0.1, reads what arrives and never answers, until it goes.
class SilentServer {
public:
    // Polls for connections every 50 ms and drains every held socket; checking `done` on each
    // round lets the destructor stop it within about one round.
    SilentServer() {
        std::promise<quint16> ready;
        auto port = ready.get_future();
        thread = std::thread([this, ready = std::move(ready)]() mutable {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            ready.set_value(server.serverPort());
            std::vector<std::unique_ptr<QTcpSocket>> held;
            while (!done) {
                if (server.waitForNewConnection(50)) held.emplace_back(server.nextPendingConnection());
                for (auto& socket : held) {
                    // A zero wait lets the socket take in pending bytes without blocking, since no
                    // event loop runs on this thread.
                    socket->waitForReadyRead(0);
                    socket->readAll();
                }
            }
        });
        portNumber = port.get();
    }
    ~SilentServer() {
        done = true;
        thread.join();
    }
    quint16 port() const { return portNumber; }

private:
    std::atomic<bool> done{false};
    std::thread thread;
    quint16 portNumber = 0;
};

// A server that stops answering is a time-out to retry; only a stop request is a cancellation,
// and it ends the wait long before the request's own time-out would.
TEST(HTTPTransportLiveTest, SilenceTimesOutAndAStopCancels) {
    SilentServer server;
    HTTPRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api").arg(server.port()));
    request.method = "POST";
    request.body = "{}";

    // The second option is the request time-out; one second of silence yields timedOut.
    HTTPTransportLive quick(HTTPTransportLive::Options{{}, std::chrono::milliseconds(1000)});
    const HTTPResult silent = quick.send(request, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<HTTPTransportError>(silent));
    EXPECT_EQ(std::get<HTTPTransportError>(silent).kind, HTTPTransportError::Kind::timedOut);

    // The stop comes after 200 ms while the time-out is ten minutes, so only cancellation can end
    // this send in time.
    std::stop_source stop;
    std::thread canceller([&] {
        QThread::msleep(200);
        stop.request_stop();
    });
    HTTPTransportLive patient(HTTPTransportLive::Options{{}, std::chrono::minutes(10)});
    const HTTPResult stopped = patient.send(request, std::nullopt, stop.get_token());
    canceller.join();
    ASSERT_TRUE(std::holds_alternative<HTTPTransportError>(stopped));
    EXPECT_EQ(std::get<HTTPTransportError>(stopped).kind, HTTPTransportError::Kind::cancelled);
}

// A redirect is a reply like any other: never followed, so no request or credential goes where
// the server points (here a closed port, which a followed redirect would fail on).
TEST(HTTPTransportLiveTest, ARedirectComesBackAsItIs) {
    OneShotServer server("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n");
    HTTPRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/start").arg(server.port()));
    HTTPTransportLive transport;
    const HTTPResult result = transport.send(request, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<HTTPReply>(result));
    EXPECT_EQ(std::get<HTTPReply>(result).status, 302);
    // A header lookup in lower case still finds `Location`.
    EXPECT_TRUE(ResumableUpload::headerValue(std::get<HTTPReply>(result).headers, QStringLiteral("location")));
}

// Sends raw bytes to the port and gathers the reply until two seconds pass without data or the
// peer closes; an unreachable port gives an empty reply.
QByteArray exchange(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(2000)) return {};
    socket.write(request);
    socket.waitForBytesWritten(2000);
    QByteArray reply;
    while (socket.waitForReadyRead(2000)) reply += socket.readAll();
    return reply;
}

TEST(LoopbackServerTest, HandsOverTheFirstFittingRequestLineAndAnswersEveryRequest) {
    // Non-ASCII text checks that the page is sent as UTF-8 and that Content-Length counts its
    // bytes.
    const QString page = QStringLiteral("Вход выполнен");
    LoopbackServer server(page);
    const auto port = server.start();
    ASSERT_TRUE(port);
    std::vector<QByteArray> replies;
    // Requests go one after another from this thread, which alone fills `replies` until the join
    // below.
    std::thread browser([&] {
        replies.push_back(exchange(*port, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"));
        replies.push_back(exchange(*port, "GET /?code=OLD&state=other HTTP/1.1\r\n\r\n"));
        replies.push_back(exchange(*port, "GET /?code=C&state=S HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n"));
    });
    // Only a line that passes the predicate ends the wait; the favicon and stale-state requests
    // are answered but skipped. The line comes back without its CRLF.
    const auto line = server.awaitRedirect(std::chrono::seconds(10), [](const QString& l) { return l.contains("state=S"); });
    browser.join();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, QStringLiteral("GET /?code=C&state=S HTTP/1.1"));
    const QByteArray body = "<html><body><p>" + page.toUtf8() + "</p></body></html>";
    ASSERT_EQ(replies.size(), 3u);
    for (const auto& reply : replies) {
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n"));
        EXPECT_TRUE(reply.contains("Content-Length: " + QByteArray::number(body.size()) + "\r\n"));
        EXPECT_TRUE(reply.endsWith(body));
    }
    // A second stop is harmless, and after a stop the port takes no connections.
    server.stop();
    server.stop();
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, *port);
    EXPECT_FALSE(late.waitForConnected(500));
}

TEST(LoopbackServerTest, ListensOnLoopbackOnlyAndGivesUpAfterTheTimeOut) {
    LoopbackServer server(QStringLiteral("done"));
    const auto port = server.start();
    ASSERT_TRUE(port);
    // A request with no line end never yields a line, so the wait ends by its 600 ms time-out.
    std::thread stray([&] { exchange(*port, "no line end at all"); });
    const auto line = server.awaitRedirect(std::chrono::milliseconds(600), [](const QString&) { return false; });
    stray.join();
    EXPECT_FALSE(line);

    std::stop_source stop;
    LoopbackServer cancelled(QStringLiteral("done"));
    ASSERT_TRUE(cancelled.start());
    std::thread canceller([&] {
        QThread::msleep(100);  // the wait under way when it is cancelled (or not begun: it ends at once then too)
        stop.request_stop();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    // The predicate would accept any line, but none arrives; only the stop ends the wait, long
    // before 30 seconds.
    EXPECT_FALSE(cancelled.awaitRedirect(std::chrono::seconds(30), [](const QString&) { return true; }, stop.get_token()));
    EXPECT_LT(elapsed.elapsed(), 2000);
    canceller.join();
}

// The Secret Service item survives a new store object and is replaced, not duplicated.
TEST(TokenStoreLiveTest, KeepsTheTokensInTheSecretService) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    // Runs only in the prepared environment with the keyring daemon installed; otherwise the test
    // is skipped.
    if (qEnvironmentVariable("BRIVEL_TEST_ENV") != QLatin1String("1") || daemon.isEmpty()) {
        GTEST_SKIP() << "needs scripts/test-env (private session bus) and gnome-keyring";
    }
    QProcess keyring;
    // The daemon unlocks with the password it reads on standard input and serves only the secrets
    // component.
    keyring.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    ASSERT_TRUE(keyring.waitForStarted());
    keyring.write("test-password\n");
    keyring.waitForBytesWritten(5000);  // no event loop runs here to flush it otherwise
    keyring.closeWriteChannel();
    // Asking before the daemon owns its bus name would let the bus start a second, locked daemon.
    QElapsedTimer named;
    named.start();
    // Polls the session bus every 50 ms, for up to ten seconds, until the daemon's name is
    // registered.
    while (!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")) &&
           named.elapsed() < 10'000) {
        QThread::msleep(50);
    }
    // A daemon that has exited fails here, showing its error output.
    ASSERT_EQ(keyring.state(), QProcess::Running) << keyring.readAllStandardError().toStdString();
    // The daemon creates and unlocks its login keyring a moment after it starts.
    SecretItemStore probe(QStringLiteral("app.brivel.Brivel.test"), QStringLiteral("probe"));
    QElapsedTimer waited;
    waited.start();
    // On a busy machine the daemon has taken more than ten seconds to create that keyring.
    while (probe.store(QStringLiteral("probe"), "1") && waited.elapsed() < 30'000) QThread::msleep(100);
    // store() gives nullopt on success; the loop above retried it for up to 30 seconds. The probe
    // item is cleared so it does not linger.
    ASSERT_EQ(probe.store(QStringLiteral("probe"), "1"), std::nullopt);
    probe.clear();

    // The two records share a refresh token and email but differ in access token and in an expiry
    // one hour later, so the second save must replace the first.
    const StoredTokens first{"A1", "R1", QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC), "a@example.com"};
    const StoredTokens second{"A2", "R1", first.expiryDate.addSecs(3600), "a@example.com"};
    {
        // Starts from an empty item. The end of this block destroys the store, so the load below
        // must come from the keyring.
        TokenStoreLive store;
        store.remove();
        EXPECT_FALSE(store.load());
        EXPECT_EQ(store.save(first), std::nullopt);
        EXPECT_EQ(store.save(second), std::nullopt);
    }
    TokenStoreLive reopened;
    EXPECT_EQ(reopened.load(), second);
    // Reads the item by its service and account names to see the raw JSON the store wrote.
    const auto json = SecretItemStore(QStringLiteral("app.brivel.Brivel.google-drive"), QStringLiteral("default")).lookup();
    ASSERT_TRUE(json);
    EXPECT_TRUE(json->contains("\"expiryDate\":")) << json->toStdString();
    // Removing twice is harmless and leaves nothing to load.
    reopened.remove();
    reopened.remove();
    EXPECT_FALSE(reopened.load());

    // Stops the private daemon so it does not outlive the test.
    keyring.terminate();
    keyring.waitForFinished(3000);
}

}  // namespace
}  // namespace brivel
