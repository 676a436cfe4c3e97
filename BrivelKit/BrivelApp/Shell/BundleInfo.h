#pragma once
// What the application knows about its own build: fixed when it is built (CMake), each value
// replaceable through the environment for tests:
//   BRIVEL_BUNDLE_SHORT_VERSION   the version ("0.1.0", the project's version)
//   BRIVEL_BUNDLE_VERSION         the build number (none unless the build sets one)
//   BRIVEL_UPDATE_PUBLIC_KEY      the key that signs updates (none: distributions update the package)
//   BRIVEL_GOOGLE_CLIENT_ID       the OAuth client of Google Drive uploads (none: Drive is not offered)
//   BRIVEL_GOOGLE_CLIENT_SECRET   that client's secret, when the client has one
// A variable that is set, even to an empty text, replaces the built-in value.

#include <QString>

#include <optional>

namespace brivel {

struct BundleInfo {
    static std::optional<QString> shortVersion();
    static std::optional<QString> buildVersion();
    static std::optional<QString> updatePublicKey();
    // Trimmed of white space at both ends; an empty text gives none.
    static std::optional<QString> googleClientID();
    static std::optional<QString> googleClientSecret();

    // Whether updates can be checked: the public key, trimmed, is not empty.
    static bool updatesConfigured();
};

}  // namespace brivel
