#pragma once
// The application's Google Drive controller over the live services: HTTP through Qt Network,
// tokens in the Secret Service, the browser through the desktop, lines in the file log.
//
// The service origins are Google's, or those of BRIVEL_GOOGLE_ACCOUNTS_ORIGIN,
// BRIVEL_GOOGLE_TOKEN_ORIGIN and BRIVEL_GOOGLE_DRIVE_ORIGIN when set to an https origin or an http
// one on the loopback interface (tests point them at servers on 127.0.0.1); any other value is
// ignored, so that no setting sends the account's tokens in the clear or to an unchecked server.

#include "BrivelApp/Upload/GoogleDriveController.h"

#include <memory>

namespace brivel {

std::unique_ptr<GoogleDriveController> makeGoogleDriveControllerLive(
    std::function<std::optional<QString>()> clientIDProvider,
    std::function<std::optional<QString>()> clientSecretProvider, QObject* parent = nullptr);

// The published origins with the environment's replacements.
GoogleServices configuredGoogleServices();

}  // namespace brivel
