#include "GoogleDriveControllerLive.h"

#include "CloudUpload/HTTPTransportLive.h"
#include "CloudUpload/TokenStoreLive.h"
#include "Foundation/FileLog.h"

#include <QDesktopServices>

namespace brivel {

GoogleServices configuredGoogleServices() {
    GoogleServices services = GoogleServices::published();
    const auto replace = [](QString& origin, const char* variable) {
        const QString configured = qEnvironmentVariable(variable);
        if (configured.isEmpty()) return;
        if (const auto accepted = acceptedServiceOrigin(configured)) {
            origin = *accepted;
        } else {
            FileLog::log(std::string("GoogleDriveControllerLive: ignored ") + variable +
                         ": only https origins, or http on the loopback interface, are used");
        }
    };
    replace(services.accountsOrigin, "BRIVEL_GOOGLE_ACCOUNTS_ORIGIN");
    replace(services.tokenOrigin, "BRIVEL_GOOGLE_TOKEN_ORIGIN");
    replace(services.driveOrigin, "BRIVEL_GOOGLE_DRIVE_ORIGIN");
    return services;
}

std::unique_ptr<GoogleDriveController> makeGoogleDriveControllerLive(
    std::function<std::optional<QString>()> clientIDProvider,
    std::function<std::optional<QString>()> clientSecretProvider, QObject* parent) {
    GoogleDriveController::Dependencies deps;
    deps.clientIDProvider = std::move(clientIDProvider);
    deps.clientSecretProvider = std::move(clientSecretProvider);
    deps.transport = std::make_shared<HTTPTransportLive>(
        HTTPTransportLive::Options{HTTPTransportLive::testAuthoritiesFromEnvironment(), std::nullopt});
    deps.tokens = std::make_shared<TokenStoreLive>();
    deps.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    deps.log = [](const QString& line) { FileLog::log(line.toStdString()); };
    deps.services = configuredGoogleServices();
    return std::make_unique<GoogleDriveController>(std::move(deps), parent);
}

}  // namespace brivel
