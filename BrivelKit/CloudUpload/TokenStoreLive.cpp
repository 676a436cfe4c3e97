/*
 * Stores StoredTokens as JSON in one Secret Service item. load gives nothing when the item is
 * missing or unreachable, or holds no valid record.
 */
#include "TokenStoreLive.h"

namespace brivel {

TokenStoreLive::TokenStoreLive()
    : item(QStringLiteral("app.brivel.Brivel.google-drive"), QStringLiteral("default")) {}

std::optional<QString> TokenStoreLive::save(const StoredTokens& tokens) {
    return item.store(QStringLiteral("Brivel Google Drive"), tokens.toJson());
}

std::optional<StoredTokens> TokenStoreLive::load() {
    const auto json = item.lookup();
    if (!json) return std::nullopt;
    return StoredTokens::fromJson(*json);
}

void TokenStoreLive::remove() { item.clear(); }

}  // namespace brivel
