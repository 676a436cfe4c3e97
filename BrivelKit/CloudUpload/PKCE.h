#pragma once
// Proof key for code exchange with the S256 method: a random verifier and its challenge.

#include <QString>

namespace brivel::PKCE {

// 32 bytes from the system's secure random generator as base64url without padding: 43
// characters of letters, digits, "-" and "_". The authorization's state value is made alike.
QString generateVerifier();

// base64url (no padding) of the SHA-256 of the verifier's UTF-8 bytes.
QString challenge(const QString& verifier);

}  // namespace brivel::PKCE
