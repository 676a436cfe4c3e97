/*
 * Each value comes from its environment variable when that is set. Otherwise it comes from a macro
 * fixed at build time, which becomes an empty text when the build defines none.
 */
#include "BundleInfo.h"

#include <QtGlobal>

#ifndef BRIVEL_BUNDLE_SHORT_VERSION
#define BRIVEL_BUNDLE_SHORT_VERSION ""
#endif
#ifndef BRIVEL_BUNDLE_VERSION
#define BRIVEL_BUNDLE_VERSION ""
#endif
#ifndef BRIVEL_UPDATE_PUBLIC_KEY
#define BRIVEL_UPDATE_PUBLIC_KEY ""
#endif
#ifndef BRIVEL_GOOGLE_CLIENT_ID
#define BRIVEL_GOOGLE_CLIENT_ID ""
#endif
#ifndef BRIVEL_GOOGLE_CLIENT_SECRET
#define BRIVEL_GOOGLE_CLIENT_SECRET ""
#endif

namespace brivel {
namespace {

std::optional<QString> value(const char* variable, const char* builtIn) {
    // A set variable wins even when empty; it yields an empty text, not none, unless the caller
    // trims it.
    if (qEnvironmentVariableIsSet(variable)) return qEnvironmentVariable(variable);
    const QString text = QString::fromUtf8(builtIn);
    // An empty built-in value means the build configured none.
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> trimmed(std::optional<QString> text) {
    if (!text) return std::nullopt;
    *text = text->trimmed();
    // Text that is only white space, or an empty set variable, ends as none here.
    if (text->isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<QString> BundleInfo::shortVersion() {
    return value("BRIVEL_BUNDLE_SHORT_VERSION", BRIVEL_BUNDLE_SHORT_VERSION);
}

std::optional<QString> BundleInfo::buildVersion() { return value("BRIVEL_BUNDLE_VERSION", BRIVEL_BUNDLE_VERSION); }

std::optional<QString> BundleInfo::updatePublicKey() {
    return value("BRIVEL_UPDATE_PUBLIC_KEY", BRIVEL_UPDATE_PUBLIC_KEY);
}

std::optional<QString> BundleInfo::googleClientID() {
    return trimmed(value("BRIVEL_GOOGLE_CLIENT_ID", BRIVEL_GOOGLE_CLIENT_ID));
}

std::optional<QString> BundleInfo::googleClientSecret() {
    return trimmed(value("BRIVEL_GOOGLE_CLIENT_SECRET", BRIVEL_GOOGLE_CLIENT_SECRET));
}

// value_or(QString()) makes a missing key and a blank one both count as not configured.
bool BundleInfo::updatesConfigured() { return !updatePublicKey().value_or(QString()).trimmed().isEmpty(); }

}  // namespace brivel
