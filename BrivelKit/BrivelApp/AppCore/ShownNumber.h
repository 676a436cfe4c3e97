#pragma once
// Decimals shown to the user, in the interface language's format (BrivelL10n::formattingLocale):
// "2.5" in English, "2,5" in Russian, on every screen alike and whatever the desktop's locale.
// Never for texts written for machines: those go through NumberFormat.

#include "EditModel/TimeRange.h"

#include <QString>

#include <vector>

namespace brivel {

struct ShownNumber {
    // `decimals` digits after the separator, no digit grouping: decimal(2.5, 1) is "2.5" / "2,5";
    // not finite gives "–".
    static QString decimal(double value, int decimals);
    // The shortest such text with at most `significant` digits, as printf's "%g": 1.5 -> "1,5"
    // in Russian, 2 -> "2", 0.75 -> "0.75" in English.
    static QString shortDecimal(double value, int significant = 6);
    // A length of time in whole seconds as every screen shows one: rounded to the nearest, so that
    // 120.56 s is 2:01 in the library and 02:01 in the editor, and a 0.6 s take is not 0 s long;
    // 0 when not finite or negative.
    static long long wholeSeconds(double seconds);
    // A moment as minutes and seconds, "1:05", the seconds cut to whole ones; "0:00" when not
    // finite or negative.
    static QString clock(double seconds);
    // Stretches of time as "0:05–0:10, 0:15–0:20": each from its start cut down to its end
    // rounded up, the first three and then "…".
    static QString spans(const std::vector<TimeRange>& parts);
};

}  // namespace brivel
