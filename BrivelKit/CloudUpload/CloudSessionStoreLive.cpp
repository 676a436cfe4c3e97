/*
 * Stores the session cookie as UTF-8 bytes in one secret-store item, which each call builds anew
 * from the same service and account names.
 */
#include "CloudSessionStore.h"

#include "SecretItemStore.h"

namespace brivel {
namespace {

SecretItemStore item() { return {QStringLiteral("app.brivel.Brivel.cloud"), QStringLiteral("session")}; }

}  // namespace

std::optional<QString> CloudSessionStoreLive::load() {
    const auto bytes = item().lookup();
    if (!bytes) return std::nullopt;
    const QString text = QString::fromUtf8(*bytes);
    // Invalid bytes decode to replacement characters, so the round trip differs and the stored
    // value counts as no session.
    if (text.toUtf8() != *bytes) return std::nullopt;  // not UTF-8
    return text;
}

std::optional<QString> CloudSessionStoreLive::save(const QString& cookie) {
    return item().store(QStringLiteral("Brivel Cloud session"), cookie.toUtf8());
}

void CloudSessionStoreLive::remove() { item().clear(); }

}  // namespace brivel
