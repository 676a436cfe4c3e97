// upload_bench: the cloud upload of a 1,000,000,000-byte video (the largest the service takes)
// to a local HTTPS service, streamed from disk through the live transport.
//
// Prints the process's peak resident memory before and after the upload (the upload must not
// hold the file in memory: its growth stays a small fraction of the file), the upload's time, and
// the time of reading the same file from disk as the reference.
//
//   build/bench/upload_bench [bytes] [folder]     (default 1000000000 and the temporary folder)
#include "LocalCloudServer.h"

#include "CloudUpload/BrivelCloud.h"
#include "CloudUpload/HTTPTransportLive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

using namespace brivel;

namespace {

// VmHWM and VmRSS of this process, in kilobytes.
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

class MemoryStore final : public CloudSessionStoring {
public:
    std::optional<QString> load() override { return value; }
    std::optional<QString> save(const QString& cookie) override {
        value = cookie;
        return std::nullopt;
    }
    void remove() override { value.reset(); }
    std::optional<QString> value;
};

bool waitUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 size = argc > 1 ? std::stoll(argv[1]) : 1'000'000'000;
    QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/upload-bench-XXXXXX") : QString());
    const QString path = dir.filePath(QStringLiteral("Brivel-bench.mp4"));

    // The file, written in 8 MiB blocks of varied bytes (no block is all zeros).
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)) return std::fprintf(stderr, "cannot write %s\n", qPrintable(path)), 1;
        QByteArray block(8 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 131) ^ (i >> 9));
        for (qint64 written = 0; written < size;) {
            const qint64 n = std::min<qint64>(block.size(), size - written);
            block[0] = char(written >> 23);
            out.write(block.constData(), n);
            written += n;
        }
    }

    // Reference: the same bytes read from disk and hashed, as the server does on its side.
    QElapsedTimer clock;
    clock.start();
    {
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&in);
    }
    const double readSeconds = clock.elapsed() / 1000.0;

    test::LocalCloudServer server;
    auto transport = std::make_shared<HTTPTransportLive>(HTTPTransportLive::Options{{server.authority()}, std::nullopt});
    auto store = std::make_shared<MemoryStore>();
    store->value = QStringLiteral("brivel_session=") + test::LocalCloudServer::session;
    BrivelCloud cloud(BrivelCloud::Dependencies{QUrl(server.origin()), QStringLiteral(".0.0.1"), transport, transport,
                                                store, [](const QString&) {}, &BrivelCloud::steadySeconds});
    waitUntil([&] { return cloud.isReady(); });

    const long peakBefore = statusKilobytes("VmHWM:");
    const long rssBefore = statusKilobytes("VmRSS:");
    clock.restart();
    cloud.uploadAndShare(path);
    waitUntil([&] { return !cloud.isBusy(); });
    const double uploadSeconds = clock.elapsed() / 1000.0;
    const long peakAfter = statusKilobytes("VmHWM:");

    const bool complete = server.uploadedBytes() == size && !cloud.link().isEmpty();
    std::printf("file:                      %lld bytes\n", static_cast<long long>(size));
    std::printf("uploaded:                  %lld bytes, link %s (%s)\n", static_cast<long long>(server.uploadedBytes()),
                complete ? "made" : "missing", qPrintable(cloud.status()));
    std::printf("resident before upload:    %.1f MB (peak %.1f MB)\n", rssBefore / 1024.0, peakBefore / 1024.0);
    std::printf("peak resident after:       %.1f MB\n", peakAfter / 1024.0);
    std::printf("peak growth during upload: %.1f MB = %.2f %% of the file\n", (peakAfter - peakBefore) / 1024.0,
                100.0 * (peakAfter - peakBefore) * 1024.0 / double(size));
    std::printf("upload: %.2f s (%.0f MB/s); reference read and hash: %.2f s; ratio %.2f\n", uploadSeconds,
                size / 1e6 / uploadSeconds, readSeconds, uploadSeconds / readSeconds);
    return complete ? 0 : 1;
}
