/*
 * Formats seconds and plain numbers for the inspector sections. The minute forms turn any input
 * into a non-negative whole count of seconds and print it with snprintf. The decimal forms hand
 * finite values to ShownNumber or NumberFormat. A value that is not finite shows the dash or a
 * zero time.
 */
#include "InspectorText.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/ShownNumber.h"
#include "Foundation/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace brivel {

namespace {

const QString notANumber = QStringLiteral("\u2013");

// Seconds as a whole count that fits the formats below; not finite or negative gives 0.
long long wholeSeconds(double seconds) {
    // Zero, negative and NaN all give 0, so the minute formats never print a minus sign.
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    // The 1e15 cap keeps the cast within long long; 3725.0 gives 3725, printed as 62:05.
    return static_cast<long long>(std::min(seconds, 1e15));
}

// Whole numbers only: printf writes digits alike in every locale.
QString printed(const char* format, auto... values) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return QString::fromLatin1(buffer);
}

}  // namespace

QString InspectorText::minutesSeconds(double seconds) {
    const long long s = wholeSeconds(std::floor(std::isfinite(seconds) ? seconds : 0));
    return printed("%lld:%02lld", s / 60, s % 60);
}

QString InspectorText::minutesSecondsTenths(double seconds) {
    const double x = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e15) : 0;
    const long long s = static_cast<long long>(x);
    // Rounding the fraction can reach 10: for 59.96, 0.96 * 10 = 9.6 rounds to 10. Capping at 9
    // gives 0:59.9 instead of a carry into the seconds.
    const long long tenths = std::min<long long>(std::llround((x - static_cast<double>(s)) * 10), 9);
    return printed("%lld:%02lld.%lld", s / 60, s % 60, tenths);
}

QString InspectorText::paddedMinutesSeconds(double seconds) {
    const long long s = wholeSeconds(std::isfinite(seconds) ? std::round(seconds) : 0);
    return printed("%02lld:%02lld", s / 60, s % 60);
}

QString InspectorText::wholeNumber(double value) {
    if (!std::isfinite(value)) return notANumber;
    const double whole = std::trunc(value);
    // A zero whole is written directly instead of being passed to NumberFormat, so -0.5, which
    // truncates to -0, shows as 0.
    return whole == 0 ? QStringLiteral("0") : QString::fromStdString(NumberFormat::fixed(whole, 0));
}

QString InspectorText::oneDecimal(double value) {
    return std::isfinite(value) ? ShownNumber::decimal(value, 1) : notANumber;
}

QString InspectorText::twoDecimals(double value) {
    return std::isfinite(value) ? ShownNumber::decimal(value, 2) : notANumber;
}

}  // namespace brivel
