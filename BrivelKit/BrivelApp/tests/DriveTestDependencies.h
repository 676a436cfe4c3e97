#pragma once
// A Drive account's dependencies for tests: no client secret, no wait between retries, the
// current time, the kernel's random source, no log, no browser and a sign-in that is refused.
// Each test gives its own client ID, transport and token store and replaces what it watches.

#include "BrivelApp/Upload/GoogleDriveController.h"

#include <QDateTime>

namespace brivel {

inline GoogleDriveController::Dependencies quietDriveDependencies() {
    GoogleDriveController::Dependencies deps;
    deps.clientSecretProvider = [] { return std::optional<QString>(); };
    deps.retryDelay = [](int, std::stop_token) {};
    deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    deps.secureRandom = &PKCE::kernelRandom;
    deps.log = [](const QString&) {};
    deps.openURL = [](const QUrl&) {};
    deps.authorizer = [](const QString&, const QString&, const QString&, const QString&, const std::function<void(QUrl)>&,
                         std::stop_token) -> GoogleDriveController::Authorization {
        throw GoogleDriveError{GoogleDriveError::Kind::authorizationFailed, QStringLiteral("no browser in tests")};
    };
    return deps;
}

}  // namespace brivel
