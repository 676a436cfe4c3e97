/*
 * Parses the token endpoint's JSON into a TokenResponse and writes one back, with refresh_token
 * optional in both directions.
 */
#include "CloudUpload/TokenResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace brivel {

std::optional<TokenResponse> TokenResponse::parse(const QByteArray& body) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const auto object = document.object();

    const auto access = object.value(QStringLiteral("access_token"));
    const auto expires = object.value(QStringLiteral("expires_in"));
    if (!access.isString() || !expires.isDouble()) return std::nullopt;
    const double seconds = expires.toDouble();
    // Whole numbers up to 9e15 convert exactly to qint64. For example, 3599 passes, while 3599.5
    // or infinity give nothing.
    if (!std::isfinite(seconds) || seconds != std::floor(seconds) || std::fabs(seconds) > 9.0e15) {
        return std::nullopt;
    }

    TokenResponse response;
    response.accessToken = access.toString();
    response.expiresIn = static_cast<qint64>(seconds);
    const auto refresh = object.value(QStringLiteral("refresh_token"));
    if (refresh.isString()) {
        response.refreshToken = refresh.toString();
    } else if (!refresh.isUndefined() && !refresh.isNull()) {
        return std::nullopt;
    }
    return response;
}

QByteArray TokenResponse::toJson() const {
    QJsonObject object{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("expires_in"), static_cast<double>(expiresIn)}};
    if (refreshToken) object.insert(QStringLiteral("refresh_token"), *refreshToken);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace brivel
