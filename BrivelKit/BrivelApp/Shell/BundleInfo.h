#pragma once
// What the application knows about its own build: fixed when it is built (CMake), each value
// replaceable through the environment for tests:
//   BRIVEL_BUNDLE_SHORT_VERSION   the version ("0.1.0", the project's version)
//   BRIVEL_BUNDLE_VERSION         the build number (none unless the build sets one)
//   BRIVEL_UPDATE_PUBLIC_KEY      the key that signs updates (none: distributions update the package)
// A variable that is set, even to an empty text, replaces the built-in value.

#include <QString>

#include <optional>

namespace brivel {

struct BundleInfo {
    static std::optional<QString> shortVersion();
    static std::optional<QString> buildVersion();
    static std::optional<QString> updatePublicKey();

    // Whether updates can be checked: the public key, trimmed, is not empty.
    static bool updatesConfigured();
};

}  // namespace brivel
