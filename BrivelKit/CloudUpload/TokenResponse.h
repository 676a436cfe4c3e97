#pragma once
// The provider's answer to a code exchange or a token refresh.

#include <QByteArray>
#include <QString>

#include <optional>

namespace brivel {

struct TokenResponse {
    QString accessToken;                 // "access_token"
    std::optional<QString> refreshToken; // "refresh_token"; a refresh may leave it out
    qint64 expiresIn = 0;                // "expires_in", whole seconds

    // Nothing for a body that is not a JSON object, lacks "access_token" or "expires_in", or
    // holds a member of the wrong type ("expires_in" as text or not a whole number).
    static std::optional<TokenResponse> parse(const QByteArray& body);
    QByteArray toJson() const;

    bool operator==(const TokenResponse&) const = default;
};

}  // namespace brivel
