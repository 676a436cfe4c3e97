// The cloud client over the real transport and real TLS: a service on 127.0.0.1 whose
// certificate comes from an authority made in the test, trusted by this transport only.
#include "LocalCloudServer.h"

#include "BrivelApp/Upload/BrivelCloud.h"
#include "BrivelApp/Upload/HTTPTransportLive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "CloudFakes.h"
#include "EventLoopWait.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

class CloudOverTLS : public ::testing::Test {
protected:
    test::LocalCloudServer server;
    std::shared_ptr<MemorySessionStore> store = std::make_shared<MemorySessionStore>();
    std::vector<QString> logLines;

    std::unique_ptr<BrivelCloud> make(QList<QSslCertificate> trusted) {
        auto transport = std::make_shared<HTTPTransportLive>(std::move(trusted));
        // The storage address is https://127.0.0.1:<port>/bucket/…, whose host ends with ".0.0.1".
        auto cloud = std::make_unique<BrivelCloud>(BrivelCloud::Dependencies{
            QUrl(server.origin()), QStringLiteral(".0.0.1"), transport, transport, store,
            [this](const QString& line) { logLines.push_back(line); }});
        EXPECT_TRUE(waitFor([&] { return cloud->isReady(); }));
        return cloud;
    }
};

TEST_F(CloudOverTLS, SignsInUploadsFinalizesAndSharesThroughTheRealTransport) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Brivel-talk.mp4"));
    QByteArray content(20'000'000, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();

    auto cloud = make({server.authority()});
    cloud->signIn(QStringLiteral("  me@example.com "), QString::fromLatin1(test::LocalCloudServer::password));
    ASSERT_TRUE(waitFor([&] { return !cloud->isBusy(); }, 20'000));
    ASSERT_TRUE(cloud->isSignedIn()) << cloud->status().toStdString();
    EXPECT_EQ(store->value, QStringLiteral("brivel_session=") + test::LocalCloudServer::session);

    double lastFraction = 0;
    QObject::connect(cloud.get(), &BrivelCloud::changed, [&] { lastFraction = std::max(lastFraction, cloud->progress()); });
    cloud->uploadAndShare(path);
    ASSERT_TRUE(waitFor([&] { return !cloud->isBusy(); }, 60'000));
    EXPECT_EQ(cloud->link(), server.origin() + QStringLiteral("/share/") + test::LocalCloudServer::shareToken())
        << cloud->status().toStdString();
    EXPECT_EQ(server.uploadedBytes(), content.size());
    EXPECT_EQ(server.uploadedSha256(), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    EXPECT_DOUBLE_EQ(lastFraction, 1.0);

    std::vector<QByteArray> road;
    for (const auto& request : server.requests()) road.push_back(request.method + ' ' + request.path.split('?').front());
    const std::vector<QByteArray> expected{"POST /api/auth/login", "POST /api/cloud/videos", "PUT /bucket/v1",
                                           "POST /api/cloud/videos/v1", "PATCH /api/cloud/videos/v1", "GET /api/cloud/videos"};
    EXPECT_EQ(road, expected);
    for (const auto& request : server.requests()) {
        // The session goes to the service once signed in, never to the storage address.
        const bool carriesSession = !request.path.startsWith("/bucket/") && request.path != "/api/auth/login";
        EXPECT_EQ(!request.cookie.isEmpty(), carriesSession) << request.path.toStdString();
    }
    for (const QString& line : logLines) {
        EXPECT_FALSE(line.contains(test::LocalCloudServer::session) || line.contains(test::LocalCloudServer::password) ||
                     line.contains(QStringLiteral("X-Signature")))
            << line.toStdString();
    }
}

TEST_F(CloudOverTLS, AServerOutsideTheTrustedAuthoritiesIsRefused) {
    auto cloud = make({});
    cloud->signIn(QString::fromLatin1(test::LocalCloudServer::email), QString::fromLatin1(test::LocalCloudServer::password));
    ASSERT_TRUE(waitFor([&] { return !cloud->isBusy(); }, 20'000));
    EXPECT_FALSE(cloud->isSignedIn());
    EXPECT_FALSE(cloud->status().isEmpty());
    EXPECT_TRUE(server.requests().empty()) << "nothing is sent before the certificate is checked";
    EXPECT_FALSE(store->value);
}

}  // namespace
}  // namespace brivel
