#pragma once
// Proof key for code exchange with the S256 method: a random verifier and its challenge.

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

namespace brivel::PKCE {

// Fills the bytes from a cryptographically secure source; false when the source failed.
using SecureRandom = std::function<bool(std::span<std::byte>)>;

// The kernel's random source (getrandom), waiting for it to be seeded; no other source stands
// in when it fails.
bool kernelRandom(std::span<std::byte> bytes);

// 32 bytes from `random` as base64url without padding: 43 characters of letters, digits, "-"
// and "_". The authorization's state value is made alike. None when the source failed.
std::optional<QString> generateVerifier(const SecureRandom& random = kernelRandom);

// base64url (no padding) of the SHA-256 of the verifier's UTF-8 bytes.
QString challenge(const QString& verifier);

}  // namespace brivel::PKCE
