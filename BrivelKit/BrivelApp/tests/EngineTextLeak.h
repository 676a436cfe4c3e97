#pragma once
// The failure tests force an engine error whose own text (what()) carries a marker, and check that
// no property QML can read holds it: the engine's words go to the log, the user reads our sentence.

#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QMetaProperty>
#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <string>

namespace brivel::test {

// A text no sentence of ours contains, put into the forced errors' own text.
inline constexpr const char* engineTextMarker = "ENGINE-TEXT /tmp/take.mp4: libfoo said no";

// Shows the interface in `language` ("english", "russian"), or in the desktop's language again
// without one.
inline void showInterfaceIn(const char* language = nullptr) {
    if (language)
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QString::fromLatin1(language));
    else
        QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();
}

// The names of `object`'s properties (its own and its bases') whose text, or any text in a list
// or map they hold, contains the marker.
inline QStringList propertiesShowingEngineText(const QObject& object) {
    const QString marker = QString::fromUtf8(engineTextMarker);
    QStringList found;
    const auto holds = [&](const QVariant& value, const auto& self) -> bool {
        if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString) {
            for (const QVariant& item : value.toList())
                if (self(item, self)) return true;
        }
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                if (self(it.value(), self)) return true;
        }
        return value.toString().contains(marker);
    };
    const QMetaObject* meta = object.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (holds(property.read(&object), holds)) found << QString::fromLatin1(property.name());
    }
    return found;
}

}  // namespace brivel::test
