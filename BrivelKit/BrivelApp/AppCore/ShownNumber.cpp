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

}  // namespace brivel
