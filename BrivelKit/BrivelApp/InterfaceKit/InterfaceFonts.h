#pragma once
// The fonts that stand in for the system font: Inter for the interface and JetBrains Mono for
// monospaced numbers (both from Debian: fonts-inter, fonts-jetbrains-mono). The application loads
// them from their installed files at start-up, so that a missing package is reported instead of
// silently falling back to another face.

#include "Foundation/Result.h"

#include <QString>
#include <QStringList>

namespace brivel {

struct InterfaceFontsError {
    enum class Kind { MissingFont = 1 };
    Kind kind;
    QString message;
};

struct InterfaceFonts {
    static QString interfaceFamily();   // "Inter"
    static QString monospacedFamily();  // "JetBrains Mono"

    // The font files loaded by install(), in the order they are loaded.
    static QStringList fontFiles();

    // Loads every file of fontFiles() into the application's font database and makes Inter at
    // 13 pixels the application's default font. Fails on the first file that is missing or
    // unreadable, naming it. Main thread, after the QGuiApplication exists.
    static Result<void, InterfaceFontsError> install();
};

}  // namespace brivel
