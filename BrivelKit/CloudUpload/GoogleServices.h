#pragma once
// Where Google's OAuth service and the Drive REST API are reached. The published origins by
// default; the application may point them elsewhere (tests use servers on 127.0.0.1).

#include <QString>

#include <optional>

namespace brivel {

struct GoogleServices {
    QString accountsOrigin = QStringLiteral("https://accounts.google.com");  // authorization page
    QString tokenOrigin = QStringLiteral("https://oauth2.googleapis.com");   // code exchange, refresh
    QString driveOrigin = QStringLiteral("https://www.googleapis.com");      // Drive v3 and uploads

    static const GoogleServices& published();
    bool operator==(const GoogleServices&) const = default;
};

// A replacement origin that may carry tokens, cookies and passwords: https with a host, or plain
// http to this machine's loopback interface (servers that tests run), and nothing but scheme,
// host and port. Gives the origin without a trailing slash, or none for anything else.
std::optional<QString> acceptedServiceOrigin(const QString& text);

}  // namespace brivel
