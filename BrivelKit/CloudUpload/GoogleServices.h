#pragma once
// Where Google's OAuth service and the Drive REST API are reached. The published origins by
// default; the application may point them elsewhere (tests use servers on 127.0.0.1).

#include <QString>

namespace brivel {

struct GoogleServices {
    QString accountsOrigin = QStringLiteral("https://accounts.google.com");  // authorization page
    QString tokenOrigin = QStringLiteral("https://oauth2.googleapis.com");   // code exchange, refresh
    QString driveOrigin = QStringLiteral("https://www.googleapis.com");      // Drive v3 and uploads

    static const GoogleServices& published();
    bool operator==(const GoogleServices&) const = default;
};

}  // namespace brivel
