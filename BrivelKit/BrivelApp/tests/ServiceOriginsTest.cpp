// The services' addresses taken from the environment, as the application reads them.
#include "BrivelApp/AppCore/UsageEventSenderLive.h"
#include "CloudUpload/BrivelCloud.h"
#include "BrivelApp/Upload/GoogleDriveControllerLive.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Origins from the environment carry tokens, cookies and passwords: only https ones, or plain
// http to a loopback server, replace the published ones.
TEST(ServiceOriginsFromTheEnvironment, APlainHttpOriginElsewhereIsIgnored) {
    struct Case {
        const char* value;
        bool taken;
    };
    for (const Case& c : {Case{"http://drive.example.org", false}, Case{"http://192.168.1.20:8080", false},
                          Case{"https://drive.example.org", true}, Case{"http://127.0.0.1:4431", true}}) {
        SCOPED_TRACE(c.value);
        const QString value = QString::fromLatin1(c.value);
        for (const char* variable : {"BRIVEL_GOOGLE_ACCOUNTS_ORIGIN", "BRIVEL_GOOGLE_TOKEN_ORIGIN",
                                     "BRIVEL_GOOGLE_DRIVE_ORIGIN", "BRIVEL_CLOUD_ORIGIN"}) {
            qputenv(variable, c.value);
        }
        const GoogleServices services = configuredGoogleServices();
        const GoogleServices& published = GoogleServices::published();
        EXPECT_EQ(services.accountsOrigin, c.taken ? value : published.accountsOrigin);
        EXPECT_EQ(services.tokenOrigin, c.taken ? value : published.tokenOrigin);
        EXPECT_EQ(services.driveOrigin, c.taken ? value : published.driveOrigin);
        EXPECT_EQ(BrivelCloud::defaultOrigin().toString(), c.taken ? value : QStringLiteral("https://cloud.brivel.app"));
        EXPECT_EQ(UsageEventSenderLive::configuredOrigin().toString(),
                  c.taken ? value : QString::fromLatin1(UsageEventSenderLive::defaultOrigin));
    }
    for (const char* variable : {"BRIVEL_GOOGLE_ACCOUNTS_ORIGIN", "BRIVEL_GOOGLE_TOKEN_ORIGIN", "BRIVEL_GOOGLE_DRIVE_ORIGIN",
                                 "BRIVEL_CLOUD_ORIGIN"}) {
        qunsetenv(variable);
    }
}

}  // namespace
}  // namespace brivel
