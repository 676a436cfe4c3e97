#include "ShownNumber.h"

#include "BrivelL10n.h"

#include <algorithm>
#include <cmath>

namespace brivel {

QString ShownNumber::decimal(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("\u2013");
    return BrivelL10n::formattingLocale().toString(value, 'f', std::max(decimals, 0));
}

QString ShownNumber::shortDecimal(double value, int significant) {
    if (!std::isfinite(value)) return QStringLiteral("\u2013");
    return BrivelL10n::formattingLocale().toString(value, 'g', std::max(significant, 1));
}

long long ShownNumber::wholeSeconds(double seconds) {
    double rounded = std::round(seconds);
    if (!std::isfinite(rounded) || rounded < 0) rounded = 0;
    // Beyond any real recording; clamped so the conversion stays defined.
    return static_cast<long long>(std::min(rounded, 9.0e15));
}

}  // namespace brivel
