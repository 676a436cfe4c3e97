#pragma once
// The one-shot listener behind the OAuth redirect address "http://127.0.0.1:<port>". It listens
// on the IPv4 loopback interface only, answers every request with a short page, and hands the
// first line of the first fitting request to the waiting caller.
//
// Blocking: start, wait and stop run on one worker thread, never on the GUI thread.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QTcpServer;

namespace brivel {

class LoopbackServer {
public:
    // Says whether a request line is the redirect being waited for; other lines (a browser's
    // icon request, a stale tab's redirect) are answered and ignored.
    using LineFilter = std::function<bool(const QString& requestLine)>;

    // `pageText` is the sentence the browser shows after the redirect.
    explicit LoopbackServer(QString pageText);
    ~LoopbackServer();

    // Listens on 127.0.0.1 at a port the system chooses and returns it; nothing on failure,
    // with the reason in `error`.
    std::optional<quint16> start(QString* error = nullptr);

    // The first request line that passes `accept`, or nothing when `timeout` passes or `stop`
    // is requested first (the listener is then stopped).
    std::optional<QString> awaitRedirect(std::chrono::milliseconds timeout, const LineFilter& accept,
                                         std::stop_token stop = {});

    // Ends listening; a second call does nothing.
    void stop();

    // The complete reply every answered connection receives.
    static QByteArray replyFor(const QString& pageText);

private:
    QString pageText;
    std::unique_ptr<QTcpServer> server;
};

}  // namespace brivel
