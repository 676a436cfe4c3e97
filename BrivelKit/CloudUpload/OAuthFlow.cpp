/*
 * Builds the requests and addresses of the installed-app authorization flow and reads its loopback
 * redirect, doing no network input or output itself. authorizationURL carries the PKCE challenge
 * and a state value. parseRedirect and redirectState take the first request line that the loopback
 * listener received. tokenRequest and refreshRequest both go through formEncodedRequest, which
 * posts a sorted form body to the token endpoint of the given services.
 */
#include "CloudUpload/OAuthFlow.h"

#include <QUrlQuery>

#include <algorithm>

namespace brivel::OAuthFlow {

const QString scope = QStringLiteral("https://www.googleapis.com/auth/drive.file");

namespace {

// The request target of "GET <target> HTTP/1.1"; any other line is taken whole.
QString extractRequestTarget(const QString& line) {
    // Splitting on spaces with empty parts dropped turns "GET /?code=x&state=y HTTP/1.1" into the
    // target "/?code=x&state=y"; a line that is not a GET keeps its whole text and is then read as
    // an address.
    const auto pieces = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() >= 2 && pieces[0] == QLatin1String("GET")) return pieces[1];
    return line;
}

HTTPRequest formEncodedRequest(const QList<QPair<QString, QString>>& params,
                               const GoogleServices& services) {
    HTTPRequest request;
    request.url = QUrl(services.tokenOrigin + QStringLiteral("/token"));
    request.method = "POST";
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    // The body is the sorted form text, so the order in which callers list parameters never
    // reaches the wire.
    request.body = formEncodedBody(params);
    return request;
}

}  // namespace

QUrl authorizationURL(const OAuthConfig& config, const QString& challenge, const QString& state,
                      const GoogleServices& services) {
    QUrl url(services.accountsOrigin + QStringLiteral("/o/oauth2/v2/auth"));
    QUrlQuery query;
    // QUrlQuery keeps the items in the order given here, which is the order the header promises.
    query.setQueryItems({
        {QStringLiteral("client_id"), config.clientID},
        {QStringLiteral("redirect_uri"), config.redirectURI},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), scope},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("access_type"), QStringLiteral("offline")},
    });
    url.setQuery(query);
    return url;
}

std::optional<QString> parseRedirect(const QString& requestLine, const QString& expectedState) {
    const QUrl target(extractRequestTarget(requestLine), QUrl::StrictMode);
    if (!target.isValid()) return std::nullopt;
    const auto items = QUrlQuery(target).queryItems(QUrl::FullyDecoded);
    // An address without a query can carry neither a state nor a code.
    if (items.isEmpty()) return std::nullopt;

    std::optional<QString> state;
    std::optional<QString> code;
    for (const auto& [name, value] : items) {
        // Any error item rejects the redirect at once, even when a code and a matching state are
        // also present.
        if (name == QLatin1String("error")) return std::nullopt;
        // A repeated state or code makes the redirect ambiguous: no code.
        if (name == QLatin1String("state")) {
            if (state) return std::nullopt;
            state = value;
        } else if (name == QLatin1String("code")) {
            if (code) return std::nullopt;
            code = value;
        }
    }
    // A matching state with no code item still yields nothing, since `code` is then empty.
    if (!state || *state != expectedState) return std::nullopt;
    return code;
}

std::optional<QString> redirectState(const QString& requestLine) {
    const QUrl target(extractRequestTarget(requestLine), QUrl::StrictMode);
    if (!target.isValid()) return std::nullopt;
    const auto values = QUrlQuery(target).allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    // Zero state items and several state items both give nothing, so the caller is never left to
    // choose between them.
    if (values.size() != 1) return std::nullopt;
    return values.front();
}

HTTPRequest tokenRequest(const OAuthConfig& config, const QString& code, const QString& verifier,
                         const GoogleServices& services) {
    QList<QPair<QString, QString>> params{
        {QStringLiteral("client_id"), config.clientID},
        {QStringLiteral("redirect_uri"), config.redirectURI},
        {QStringLiteral("code"), code},
        {QStringLiteral("code_verifier"), verifier},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
    };
    // An empty secret still counts as present and is sent as "client_secret=".
    if (config.clientSecret) params.append({QStringLiteral("client_secret"), *config.clientSecret});
    return formEncodedRequest(params, services);
}

HTTPRequest refreshRequest(const OAuthConfig& config, const QString& refreshToken,
                           const GoogleServices& services) {
    QList<QPair<QString, QString>> params{
        {QStringLiteral("client_id"), config.clientID},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
    };
    if (config.clientSecret) params.append({QStringLiteral("client_secret"), *config.clientSecret});
    return formEncodedRequest(params, services);
}

QByteArray formEncodedBody(const QList<QPair<QString, QString>>& params) {
    // Unreserved characters stay, and so do the query characters that carry no meaning in a
    // form; everything else is written as %XX of its UTF-8 bytes.
    static const QByteArray keep = "!$'()*,;:@/?";
    QList<QByteArray> pairs;
    pairs.reserve(params.size());
    for (const auto& [name, value] : params) {
        // Because of `keep`, a space becomes %20, "+" becomes %2B, "&" becomes %26 and "=" becomes
        // %3D, so no name or value can split or end a pair.
        pairs.append(name.toUtf8().toPercentEncoding(keep) + '=' + value.toUtf8().toPercentEncoding(keep));
    }
    // Sorting compares the encoded bytes: "client_id=..." comes before "code=..." because 'l'
    // sorts before 'o'. Repeated names all stay in the body.
    std::sort(pairs.begin(), pairs.end());
    return pairs.join('&');
}

}  // namespace brivel::OAuthFlow
