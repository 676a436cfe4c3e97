/*
 * Builds the about page's version text from the bundle's version and build numbers.
 */
#include "AboutInfo.h"

#include "BundleInfo.h"

namespace brivel {

QString AboutInfo::versionString(const std::optional<QString>& shortVersion, const std::optional<QString>& build) {
    const QString version = shortVersion.value_or(QStringLiteral("dev"));
    // An empty build counts as missing: "1.4.2" with "" reads "1.4.2", and no version with "87"
    // reads "dev (87)".
    if (build && !build->isEmpty()) return version + QStringLiteral(" (") + *build + u')';
    return version;
}

QString AboutInfo::currentVersionString() {
    return versionString(BundleInfo::shortVersion(), BundleInfo::buildVersion());
}

QString AboutInfo::websiteUrl() { return QStringLiteral("https://brivel.app"); }

}  // namespace brivel
