/*
 * Keeps the published Google origins as one shared default and checks a replacement origin.
 * acceptedServiceOrigin parses the text strictly and refuses user info, a query, a fragment or any
 * path but "/". It allows plain http only toward a loopback host, and it returns scheme, host and
 * port.
 */
#include "CloudUpload/GoogleServices.h"

#include <QStringList>
#include <QUrl>

namespace brivel {
namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1")) return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255) return false;
    }
    return parts.front() == QLatin1String("127");
}

}  // namespace

const GoogleServices& GoogleServices::published() {
    // A function-local static, built once from the default member origins; C++ makes its first
    // initialization thread-safe.
    static const GoogleServices services;
    return services;
}

std::optional<QString> acceptedServiceOrigin(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    if (!url.path().isEmpty() && url.path() != QLatin1String("/")) return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http")) {
        if (!isLoopbackHost(url.host())) return std::nullopt;
    } else if (scheme != QLatin1String("https")) {
        return std::nullopt;
    }
    return url.adjusted(QUrl::RemovePath).toString();
}

}  // namespace brivel
