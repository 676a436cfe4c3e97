/*
 * Turns the kept Drive connection into compact JSON and back. The expiry is written as seconds
 * from the 2001 reference date, and fromJson checks and rounds that number.
 */
#include "CloudUpload/StoredTokens.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace brivel {
namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMs = 978'307'200'000;

}  // namespace

QByteArray StoredTokens::toJson() const {
    // An expiry of 2001-01-01T00:01:30.500Z gives 90.5.
    const double seconds = static_cast<double>(expiryDate.toMSecsSinceEpoch() - referenceDateMs) / 1000.0;
    const QJsonObject object{{QStringLiteral("access"), access},
                             {QStringLiteral("refresh"), refresh},
                             {QStringLiteral("expiryDate"), seconds},
                             {QStringLiteral("email"), email}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<StoredTokens> StoredTokens::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const auto object = document.object();
    const auto access = object.value(QStringLiteral("access"));
    const auto refresh = object.value(QStringLiteral("refresh"));
    const auto expiry = object.value(QStringLiteral("expiryDate"));
    const auto email = object.value(QStringLiteral("email"));
    if (!access.isString() || !refresh.isString() || !expiry.isDouble() || !email.isString()) return std::nullopt;
    const double seconds = expiry.toDouble();
    // The bound of 1e12 seconds keeps seconds*1000 within qint64 for llround, and numbers that are
    // not finite are refused before rounding.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e12) return std::nullopt;
    StoredTokens tokens;
    tokens.access = access.toString();
    tokens.refresh = refresh.toString();
    tokens.expiryDate =
        QDateTime::fromMSecsSinceEpoch(referenceDateMs + static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
    tokens.email = email.toString();
    return tokens;
}

}  // namespace brivel
