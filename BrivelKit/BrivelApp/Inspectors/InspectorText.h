#pragma once
// The number texts of the inspector sections. Fixed printf formats without a locale, so a
// decimal point whatever the interface language.

#include <QString>

namespace brivel {

struct InspectorText {
    // Whole seconds as minutes and seconds: 75.9 -> "1:15", 3725 -> "62:05"; negative or not a
    // number -> "0:00".
    static QString minutesSeconds(double seconds);
    // With tenths that never reach 10: 1.25 -> "0:01.3", 59.96 -> "0:59.9", 600 -> "10:00.0".
    static QString minutesSecondsTenths(double seconds);
    // Rounded to whole seconds (halves away from zero), two-digit minutes: 65.4 -> "01:05",
    // 3725 -> "62:05", negative -> "00:00".
    static QString paddedMinutesSeconds(double seconds);
    // Truncated toward zero: 33.9 -> "33", -0.5 -> "0"; a value that is not finite shows "–".
    static QString wholeNumber(double value);
    // "%.1f", "%.2f": 1 -> "1.0"; not finite -> "–".
    static QString oneDecimal(double value);
    static QString twoDecimals(double value);
};

}  // namespace brivel
