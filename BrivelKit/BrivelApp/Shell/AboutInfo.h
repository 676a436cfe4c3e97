#pragma once
// The texts of the about page that come from the build.

#include <QObject>
#include <QQmlEngine>

#include <optional>

namespace brivel {

class AboutInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString versionString READ currentVersionString CONSTANT)
    Q_PROPERTY(QString websiteUrl READ websiteUrl CONSTANT)
public:
    using QObject::QObject;

    // "1.4.2 (87)": the version, and the build number in parentheses when there is one; "dev"
    // stands for a missing version.
    static QString versionString(const std::optional<QString>& shortVersion, const std::optional<QString>& build);
    static QString currentVersionString();
    static QString websiteUrl();  // "https://brivel.app"
};

}  // namespace brivel
