/*
 * Builds the service origins by starting from Google's published ones and letting each of three
 * environment variables replace one of them. A value that acceptedServiceOrigin refuses is logged,
 * and the published origin is kept.
 */
#include "GoogleDriveControllerLive.h"

#include "Foundation/FileLog.h"

namespace brivel {

GoogleServices configuredGoogleServices() {
    GoogleServices services = GoogleServices::published();
    const auto replace = [](QString& origin, const char* variable) {
        const QString configured = qEnvironmentVariable(variable);
        // An unset or empty variable keeps the published origin without logging anything.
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

}  // namespace brivel
