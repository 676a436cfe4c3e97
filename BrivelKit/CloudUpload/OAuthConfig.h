#pragma once
// The OAuth client's configuration for one authorization.

#include <QString>

#include <optional>

namespace brivel {

struct OAuthConfig {
    QString clientID;
    // "http://127.0.0.1:" and the loopback listener's port; the code exchange repeats it.
    QString redirectURI;
    std::optional<QString> clientSecret;  // an empty text counts as present

    bool operator==(const OAuthConfig&) const = default;
};

}  // namespace brivel
