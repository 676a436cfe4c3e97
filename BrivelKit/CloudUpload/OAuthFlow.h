#pragma once
// The authorization-code flow with PKCE for an installed application: the authorization
// address, the reading of the loopback redirect, and the code-exchange and refresh requests.
// Pure functions; nothing here sends or receives.

#include "CloudUpload/GoogleServices.h"
#include "CloudUpload/HTTPRequest.h"
#include "CloudUpload/OAuthConfig.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace brivel::OAuthFlow {

// Access only to the files the application itself creates.
extern const QString scope;

// The authorization page with exactly client_id, redirect_uri, response_type=code, scope,
// state, code_challenge, code_challenge_method=S256 and access_type=offline, in that order.
QUrl authorizationURL(const OAuthConfig& config, const QString& challenge, const QString& state,
                      const GoogleServices& services = GoogleServices::published());

// The authorization code carried by the first line of the request that reached the loopback
// listener, when its state matches and the provider reported no error; otherwise nothing.
std::optional<QString> parseRedirect(const QString& requestLine, const QString& expectedState);

// The decoded "state" of a request line's query, when it holds exactly one.
std::optional<QString> redirectState(const QString& requestLine);

HTTPRequest tokenRequest(const OAuthConfig& config, const QString& code, const QString& verifier,
                         const GoogleServices& services = GoogleServices::published());
HTTPRequest refreshRequest(const OAuthConfig& config, const QString& refreshToken,
                           const GoogleServices& services = GoogleServices::published());

// A form body: names and values percent-encoded (a space as %20, "+", "&" and "=" escaped),
// the "name=value" texts sorted and joined with "&".
QByteArray formEncodedBody(const QList<QPair<QString, QString>>& params);

}  // namespace brivel::OAuthFlow
