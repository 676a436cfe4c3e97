/*
 * Unit tests for the network-free parts of the Drive OAuth sign-in: PKCE verifiers and challenges,
 * the check on service origins, the authorization URL, parsing of the browser's redirect request
 * line, the form bodies of token requests and the parsing of token replies. Each test calls a
 * static function with fixed input and compares the result against exact text.
 */
#include "CloudUpload/GoogleServices.h"
#include "CloudUpload/OAuthFlow.h"
#include "CloudUpload/PKCE.h"
#include "CloudUpload/TokenResponse.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrlQuery>

namespace brivel {
namespace {

// Two calls must differ, and each result is 43 characters from the base64url alphabet with no
// padding.
TEST(PKCETest, VerifiersAreFreshBase64UrlTexts) {
    const QString first = PKCE::generateVerifier().value_or(QString());
    const QString second = PKCE::generateVerifier().value_or(QString());
    EXPECT_NE(first, second);
    for (const auto& verifier : {first, second}) {
        EXPECT_EQ(verifier.size(), 43);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(verifier).hasMatch())
            << verifier.toStdString();
    }
}

// A random source that reports failure is called once and not retried; an empty function also
// gives no verifier.
TEST(PKCETest, AFailingRandomSourceGivesNoVerifier) {
    int calls = 0;
    EXPECT_EQ(PKCE::generateVerifier([&](std::span<std::byte>) {
                  ++calls;
                  return false;
              }),
              std::nullopt);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(PKCE::generateVerifier({}), std::nullopt);
}

// Origins that tokens, cookies and passwords may be sent to.
TEST(ServiceOriginTest, TakesHttpsAnywhereAndPlainHttpOnlyOnLoopback) {
    const std::vector<std::pair<const char*, std::optional<QString>>> cases{
        {"https://drive.example.org", QStringLiteral("https://drive.example.org")},
        {"https://drive.example.org:8443/", QStringLiteral("https://drive.example.org:8443")},
        {"http://127.0.0.1:5000", QStringLiteral("http://127.0.0.1:5000")},
        {"http://127.3.4.5:80/", QStringLiteral("http://127.3.4.5:80")},
        {"http://localhost:9", QStringLiteral("http://localhost:9")},
        {"http://[::1]:9", QStringLiteral("http://[::1]:9")},
        {"http://evil.example.org", std::nullopt},
        {"http://10.0.0.7:80", std::nullopt},
        {"http://127.0.0.1.evil.example.org", std::nullopt},
        {"ftp://127.0.0.1", std::nullopt},
        {"https://user:pw@drive.example.org", std::nullopt},
        {"https://drive.example.org/elsewhere", std::nullopt},
        {"https://drive.example.org?x=1", std::nullopt},
        {"drive.example.org", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(acceptedServiceOrigin(QString::fromLatin1(text)), expected) << text;
    }
}

// A fixed verifier and its known challenge; the expected text is unpadded base64url, so any change
// in padding or alphabet fails here.
TEST(PKCETest, ChallengeMatchesTheWorkedExampleOfRfc7636) {
    EXPECT_EQ(PKCE::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(OAuthFlowTest, AuthorizationUrlHoldsExactlyTheEightItemsInOrder) {
    GoogleServices services;
    // Pointing the accounts origin at loopback shows that the override replaces the host but not
    // the path.
    services.accountsOrigin = QStringLiteral("http://127.0.0.1:9");
    const OAuthConfig config{QStringLiteral("client.apps"), QStringLiteral("http://127.0.0.1:5123"),
                             QStringLiteral("secret")};
    const QUrl url = OAuthFlow::authorizationURL(config, QStringLiteral("CH"), QStringLiteral("ST"), services);
    EXPECT_EQ(url.path(), QStringLiteral("/o/oauth2/v2/auth"));
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // Items are compared as an ordered list, so adding, dropping or reordering any of them fails.
    const QList<QPair<QString, QString>> expected{
        {"client_id", "client.apps"},
        {"redirect_uri", "http://127.0.0.1:5123"},
        {"response_type", "code"},
        {"scope", "https://www.googleapis.com/auth/drive.file"},
        {"state", "ST"},
        {"code_challenge", "CH"},
        {"code_challenge_method", "S256"},
        {"access_type", "offline"},
    };
    EXPECT_EQ(items, expected);
    // The client secret never appears in the browser's URL; without overrides, the default
    // accounts host is used.
    EXPECT_FALSE(url.toString().contains(QStringLiteral("secret")));
    EXPECT_EQ(OAuthFlow::authorizationURL(config, "CH", "ST").host(), QStringLiteral("accounts.google.com"));
}

TEST(OAuthFlowTest, RedirectYieldsTheCodeOnlyForTheExpectedStateWithoutError) {
    struct Case {
        const char* line;
        const char* expectedState;
        std::optional<QString> code;
    };
    // State and code may come in either order, extra spaces are allowed, and the code is
    // percent-decoded. A wrong, missing or repeated state, an error item, a missing or repeated
    // code, a method other than GET, an empty line or an unparsable target all give nullopt. A
    // code item without a value gives an empty code, and a bare target with no method is accepted.
    const Case cases[] = {
        {"GET /?state=S&code=C HTTP/1.1", "S", QStringLiteral("C")},
        {"GET /?code=C&state=S HTTP/1.1", "S", QStringLiteral("C")},
        {"GET   /?code=a%2Fb&state=S   HTTP/1.1", "S", QStringLiteral("a/b")},
        {"GET /?state=S&code=C HTTP/1.1", "T", std::nullopt},
        {"GET /?state=S&code=C&error=access_denied HTTP/1.1", "S", std::nullopt},
        {"GET /?code=C HTTP/1.1", "S", std::nullopt},
        {"GET /?state=S&code HTTP/1.1", "S", QString()},
        {"GET /?state=S HTTP/1.1", "S", std::nullopt},
        {"GET /favicon.ico HTTP/1.1", "S", std::nullopt},
        {"GET /?state=S&state=S&code=C HTTP/1.1", "S", std::nullopt},
        {"GET /?state=S&code=C&code=D HTTP/1.1", "S", std::nullopt},
        {"POST /?state=S&code=C HTTP/1.1", "S", std::nullopt},
        {"/?state=S&code=C", "S", QStringLiteral("C")},
        {"", "S", std::nullopt},
        {"GET http://[::1 HTTP/1.1", "S", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OAuthFlow::parseRedirect(QString::fromUtf8(c.line), QString::fromUtf8(c.expectedState)), c.code)
            << c.line;
    }
}

TEST(OAuthFlowTest, TokenRequestsAreSortedFormsToTheTokenEndpoint) {
    const OAuthConfig noSecret{QStringLiteral("id"), QStringLiteral("http://127.0.0.1:5123"), std::nullopt};
    const HTTPRequest exchange = OAuthFlow::tokenRequest(noSecret, QStringLiteral("the code"), QStringLiteral("v"));
    EXPECT_EQ(exchange.method, "POST");
    EXPECT_EQ(exchange.url.toString(), QStringLiteral("https://oauth2.googleapis.com/token"));
    EXPECT_EQ(exchange.timeout, std::chrono::seconds(60));
    EXPECT_EQ(exchange.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // Keys come sorted; the space in the code becomes %20, while ':' and '/' in redirect_uri are
    // left as they are.
    EXPECT_EQ(*exchange.body,
              "client_id=id&code=the%20code&code_verifier=v&grant_type=authorization_code&"
              "redirect_uri=http://127.0.0.1:5123");

    // An empty secret is still sent as an empty field, while a missing one, as in the exchange
    // above, is left out. '+', '&' and '=' inside a value are percent-encoded.
    const OAuthConfig emptySecret{QStringLiteral("id"), QStringLiteral("r"), QString()};
    EXPECT_EQ(*OAuthFlow::refreshRequest(emptySecret, QStringLiteral("a+b&c=d")).body,
              "client_id=id&client_secret=&grant_type=refresh_token&refresh_token=a%2Bb%26c%3Dd");
    EXPECT_FALSE(OAuthFlow::refreshRequest(emptySecret, "t").body->contains("redirect_uri"));
    // '~' and '*' stay literal, and 'é' is encoded as its two UTF-8 bytes.
    EXPECT_EQ(OAuthFlow::formEncodedBody({{"k", QString::fromUtf8("é ~*")}}), "k=%C3%A9%20~*");
}

// access_token must be a string and expires_in an integer; refresh_token is optional but must be a
// string when present, and unknown keys are ignored. The output of toJson parses back to an equal
// value.
TEST(TokenResponseTest, ParsesWhatTheProviderSendsAndRefusesTheRest) {
    const auto full = TokenResponse::parse(R"({"access_token":"A","refresh_token":"R","expires_in":3599,"x":1})");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (TokenResponse{"A", QStringLiteral("R"), 3599}));
    const auto noRefresh = TokenResponse::parse(R"({"access_token":"A","expires_in":10})");
    ASSERT_TRUE(noRefresh);
    EXPECT_FALSE(noRefresh->refreshToken);
    EXPECT_EQ(TokenResponse::parse(noRefresh->toJson()), noRefresh);
    for (const char* bad : {R"({"access_token":"A","expires_in":"10"})", R"({"access_token":"A","expires_in":1.5})",
                            R"({"expires_in":10})", R"({"access_token":"A"})", R"([1])", "not json",
                            R"({"access_token":"A","expires_in":10,"refresh_token":5})"}) {
        EXPECT_FALSE(TokenResponse::parse(bad)) << bad;
    }
}

}  // namespace
}  // namespace brivel
