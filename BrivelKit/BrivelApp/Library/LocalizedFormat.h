#pragma once
// A localized text with one number in it ("%d kB", "%.1f MB"), the number written in the
// interface language's locale.

#include <QString>

namespace brivel {

struct LocalizedFormat {
    static QString integer(const QString& key, qint64 value);
    static QString number(const QString& key, double value);
};

}  // namespace brivel
