/*
 * Draws PKCE verifiers from a random source chosen by the caller and derives their S256
 * challenges, both written as unpadded base64url.
 */
#include "CloudUpload/PKCE.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <sys/random.h>

#include <array>
#include <cerrno>

namespace brivel::PKCE {
namespace {

QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

}  // namespace

bool kernelRandom(std::span<std::byte> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // With flags 0 the call blocks until the pool is seeded. A short read is kept and only the
        // rest is requested again, and an interrupted call is retried.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<QString> generateVerifier(const SecureRandom& random) {
    std::array<std::byte, 32> bytes{};
    // An empty function counts as a failed source.
    if (!random || !random(bytes)) return std::nullopt;
    return base64Url(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

QString challenge(const QString& verifier) {
    // The 32 hash bytes also encode to 43 characters.
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

}  // namespace brivel::PKCE
