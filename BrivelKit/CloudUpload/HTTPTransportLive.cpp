/*
 * Carries HTTPRequests over libcurl, with a fresh easy handle driven by a private multi handle in
 * the calling thread on each call. send takes the body from memory and sendFile streams it from a
 * file. Both fill a BodySource and hand it to perform, which sets the options, runs the transfer,
 * maps failures to HTTPTransportError kinds and builds the HTTPReply through the write and header
 * callbacks. A stop token is checked before the start, wakes the poll and aborts through the
 * progress callback. For files, progress is the bytes libcurl wrote minus those still in the
 * kernel's send queue.
 */
#include "HTTPTransportLive.h"

#include "Foundation/CurlHandle.h"

#include <QFile>
#include <QHostAddress>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <memory>

namespace brivel {
namespace {

using Kind = HTTPTransportError::Kind;

// The one result for every way a stop ends a request.
HTTPTransportError cancelled() { return {Kind::cancelled, QStringLiteral("cancelled")}; }

// Uses QHostAddress, so any 127.x.x.x address and "::1" count; it decides only whether test
// authorities replace the system's.
bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Only these codes get a kind of their own; every other libcurl failure is Kind::other.
Kind kindOf(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return Kind::timedOut;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return Kind::networkConnectionLost;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST: return Kind::cannotConnectToHost;
    case CURLE_WEIRD_SERVER_REPLY: return Kind::badServerResponse;
    default: return Kind::other;
    }
}

// Deleters that let unique_ptr free the multi handle and the header list on every return path.
struct CurlMultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Where a request's body comes from: bytes in memory or a file read as it goes out.
struct BodySource {
    QByteArray bytes;
    // Not owned: it points to the QFile in sendFile's frame, which outlives perform.
    QFile* file = nullptr;
    // Fixed before the transfer; libcurl announces it as the body's length, and readBody never
    // goes past it.
    qint64 size = 0;
    qint64 offset = 0;
    // Set when a file read fails; it tells that abort apart from a stop, since both end as
    // CURLE_ABORTED_BY_CALLBACK.
    bool fileFailed = false;
};

// libcurl pulls the body through this. Each call gives at most the bytes left: with size 10,
// offset 8 and a 16 KiB buffer, wanted is 2. A return of 0 means the end.
size_t readBody(char* buffer, size_t size, size_t count, void* user) {
    auto* source = static_cast<BodySource*>(user);
    const qint64 wanted = std::min<qint64>(static_cast<qint64>(size * count), source->size - source->offset);
    if (wanted <= 0) return 0;
    qint64 read = 0;
    if (source->file) {
        read = source->file->read(buffer, wanted);
        // A read that yields nothing before the announced size is reached aborts the transfer
        // instead of sending a short body.
        if (read <= 0) {
            source->fileFailed = true;
            return CURL_READFUNC_ABORT;
        }
    } else {
        std::copy_n(source->bytes.constData() + source->offset, wanted, buffer);
        read = wanted;
    }
    source->offset += read;
    return static_cast<size_t>(read);
}

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    // Taking every chunk and returning its full size tells libcurl the data was consumed.
    static_cast<QByteArray*>(user)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

// Header fields of the last reply (an interim 100 reply's are dropped when the real one begins).
size_t readHeader(char* data, size_t size, size_t count, void* user) {
    auto* headers = static_cast<HTTPHeaders*>(user);
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    // A status line starts a new reply, so the fields of an interim 100 reply are dropped.
    if (line.startsWith("HTTP/")) {
        headers->clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // Lines without a colon, such as the blank end of the head, are skipped; names are read as
        // Latin-1 and values as UTF-8.
        headers->append({QString::fromLatin1(line.left(colon).trimmed()), QString::fromUtf8(line.mid(colon + 1).trimmed())});
    }
    return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which perform turns
    // into cancelled().
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

// Body bytes that this machine still holds in the kernel's send queue, unacknowledged by the
// peer. Encrypted counts stand for plain ones, which they exceed.
qint64 bytesStillHere(CURL* curl) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) return -1;
    int unacknowledged = 0;
    // Linux's SIOCOUTQ gives the bytes in the socket's send queue that are not yet acknowledged;
    // -1 means unknown, and the caller then skips the sample.
    if (ioctl(socket, SIOCOUTQ, &unacknowledged) != 0) return -1;
    return unacknowledged;
}

// One request on a handle of its own, in the calling thread. A stop request wakes the wait at
// once; between wakes the loop looks at what the server acknowledged, which the kernel does not
// announce.
HTTPResult perform(const HTTPRequest& request, BodySource& source, bool hasBody, const QList<QSslCertificate>& loopbackAuthorities,
                   std::chrono::milliseconds timeout, const FileUploading::Progress& progress, const std::stop_token& stop) {
    const CurlEasyPtr handle = makeCurlEasy();
    const std::unique_ptr<CURLM, CurlMultiCleanup> multi(curl_multi_init());
    if (!handle || !multi) return HTTPTransportError{Kind::other, QStringLiteral("cannot start a request")};
    CURL* curl = handle.get();
    const QUrl& url = request.url;

    // The fully encoded form, so percent-escapes in the path and query reach the server as they
    // stand.
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    // Only https and http may be used, so no other scheme can be reached through this handle.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // A 3xx reply comes back as it is; no cookie engine, no proxy; certificates always checked
    // against the system's authorities (or the test authorities, for a loopback server).
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy string turns off every proxy, including ones set through the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes libcurl check that the certificate names the host.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    QByteArray authorities;
    // Test authorities replace the system's only for a loopback host; CURL_BLOB_COPY makes libcurl
    // keep its own copy of the PEM bytes.
    if (!loopbackAuthorities.isEmpty() && isLoopbackHost(url.host())) {
        for (const auto& certificate : loopbackAuthorities) authorities += certificate.toPem();
        curl_blob blob{authorities.data(), static_cast<size_t>(authorities.size()), CURL_BLOB_COPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }
    // No signals for time-outs, which a process with worker threads needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The time-out is how long the request may move no byte: to connect, and at any point after.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The window in whole seconds, rounded up and at least 1: 2500 ms gives 3 s and 200 ms gives 1
    // s.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<qint64>(1, (timeout.count() + 999) / 1000)));
    // libcurl writes its failure text here; the buffer lives until perform returns, after the
    // transfer ends.
    char curlError[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);

    // GET uses libcurl's own GET; any other method is sent as its spelling.
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
    // A body of none for methods that carry one is an empty body with its length said.
    if (hasBody || request.method == "POST" || request.method == "PUT" || request.method == "PATCH") {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.size));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    }
    std::unique_ptr<curl_slist, CurlListCleanup> headers;
    // curl_slist_append returns the list's new head; release and reset keep the list owned by the
    // unique_ptr.
    const auto addHeader = [&headers](const QByteArray& line) {
        headers.reset(curl_slist_append(headers.release(), line.constData()));
    };
    for (const auto& [name, value] : request.headers) {
        // libcurl sends the length from CURLOPT_INFILESIZE_LARGE, and a second Content-Length
        // field could disagree with it.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) continue;  // the body's own length goes
        addHeader(name + ": " + value);
    }
    // An empty Expect field stops libcurl from adding "Expect: 100-continue" and waiting for an
    // interim reply.
    addHeader("Expect:");  // the body follows the head at once
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    HTTPReply reply;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    // The progress callback must be on for onProgress to see a stop during the transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop);

    curl_multi_add_handle(multi.get(), curl);
    qint64 acknowledged = 0;  // body bytes the server took
    // Acknowledged bytes are the written bytes minus the kernel's queue, clamped to 0..written. If
    // 1,000,000 bytes are written and 300,000 are still queued, that gives 700,000. Only increases
    // are reported, so progress never goes back.
    const auto measure = [&] {
        if (!progress) return;
        curl_off_t written = 0;
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &written);
        const qint64 stillHere = bytesStillHere(curl);
        if (stillHere < 0) return;
        const qint64 taken = std::clamp<qint64>(written - stillHere, 0, written);
        if (taken > acknowledged) {
            acknowledged = taken;
            progress(acknowledged, source.size);
        }
    };
    CURLcode result = CURLE_OK;
    bool stopped = false;
    {
        // Wakes curl_multi_poll when a stop arrives, so the loop sees it at once. The scope
        // removes the callback before the handle is detached and freed.
        const std::stop_callback wake(stop, [&multi] { curl_multi_wakeup(multi.get()); });
        int running = 1;
        while (running) {
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            // A failure of the multi interface itself ends the request at once.
            if (const CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
                curl_multi_remove_handle(multi.get(), curl);
                return HTTPTransportError{Kind::other, QString::fromUtf8(curl_multi_strerror(code))};
            }
            measure();
            // Polls every 50 ms while progress is followed, so acknowledgements are sampled often;
            // otherwise every second, and a stop still wakes it early.
            if (running) curl_multi_poll(multi.get(), nullptr, 0, progress ? 50 : 1000, nullptr);
        }
        int queued = 0;
        // The finished transfer's result; with a single handle there is at most one DONE message.
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), curl);

    // Reads as stopped || (aborted && !fileFailed): an abort from the progress callback is a stop,
    // while an abort from a failed read falls through to the file error.
    if (stopped || result == CURLE_ABORTED_BY_CALLBACK && !source.fileFailed) return cancelled();
    if (source.fileFailed) {
        // file is set here, because fileFailed is only set on the file branch of readBody.
        return HTTPTransportError{Kind::other, QStringLiteral("cannot read the file: ") + source.file->errorString()};
    }
    if (result != CURLE_OK) {
        const QString message = curlError[0] ? QString::fromUtf8(curlError) : QString::fromUtf8(curl_easy_strerror(result));
        // The URL's query and user info are scrubbed, since libcurl's message may quote the
        // address.
        return HTTPTransportError{kindOf(result), HTTPTransportLive::withoutCredentials(message, url)};
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // No status means no status line arrived.
    if (status <= 0) return HTTPTransportError{Kind::badServerResponse, QStringLiteral("no HTTP reply")};
    reply.status = static_cast<int>(status);
    // A success that arrived once the whole body had gone out means the server read all of it.
    curl_off_t written = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &written);
    // The queue may never be sampled at zero before the reply ends. A 2xx after all bytes were
    // written reports the full size, so a 10 MB upload last sampled at 9.8 MB still ends at 10 MB.
    if (progress && status >= 200 && status <= 299 && written == source.size && acknowledged < source.size) {
        progress(source.size, source.size);
    }
    return reply;
}

}  // namespace

QList<QSslCertificate> HTTPTransportLive::testAuthoritiesFromEnvironment() {
    // An unset or empty variable gives no authorities, and the system's authorities stay in use
    // everywhere.
    const QString path = qEnvironmentVariable("BRIVEL_TEST_AUTHORITY");
    if (path.isEmpty()) return {};
    return QSslCertificate::fromPath(path, QSsl::Pem);
}

HTTPTransportLive::HTTPTransportLive() = default;

HTTPTransportLive::HTTPTransportLive(Options options) : options(std::move(options)) {}

QString HTTPTransportLive::withoutCredentials(QString message, const QUrl& url) {
    const QString bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
    for (const auto format : {QUrl::FullyEncoded, QUrl::PrettyDecoded, QUrl::FullyDecoded}) {
        const QString spelled = url.toString(format);
        if (!spelled.isEmpty()) message.replace(spelled, bare);
    }
    if (url.hasQuery()) message.replace(url.query(QUrl::FullyEncoded), QStringLiteral("…"));
    return message;
}

std::chrono::milliseconds HTTPTransportLive::timeoutOf(const HTTPRequest& request) const {
    // The option wins over the request's own time-out: the request's default 60 s gives 60000 ms
    // unless the option is set.
    return options.timeout.value_or(std::chrono::duration_cast<std::chrono::milliseconds>(request.timeout));
}

HTTPResult HTTPTransportLive::send(const HTTPRequest& request, std::optional<QByteArray> body, std::stop_token stop) {
    if (stop.stop_requested()) return cancelled();
    BodySource source;
    // An explicit body wins over the request's own. A body that is present but empty still counts
    // as a body.
    source.bytes = body ? *body : request.body.value_or(QByteArray());
    source.size = source.bytes.size();
    return perform(request, source, body.has_value() || request.body.has_value(), options.loopbackAuthorities,
                   timeoutOf(request), {}, stop);
}

HTTPResult HTTPTransportLive::sendFile(const HTTPRequest& request, const QString& path, const Progress& progress,
                                       std::stop_token stop) {
    if (stop.stop_requested()) return cancelled();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return HTTPTransportError{Kind::other, QStringLiteral("cannot read the file: ") + file.errorString()};
    }
    BodySource source;
    source.file = &file;
    // The size is taken when the file is opened. If the file later yields fewer bytes, readBody
    // aborts; if it grows, the extra bytes are not sent.
    source.size = file.size();
    return perform(request, source, true, options.loopbackAuthorities, timeoutOf(request), progress, stop);
}

}  // namespace brivel
