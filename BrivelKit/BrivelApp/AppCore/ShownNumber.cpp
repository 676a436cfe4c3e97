#include "ShownNumber.h"

#include "BrivelL10n.h"

#include <QStringList>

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

QString ShownNumber::clock(double seconds) {
    double whole = std::floor(seconds);
    if (!std::isfinite(whole) || whole < 0) whole = 0;
    const auto total = static_cast<long long>(std::min(whole, 9.0e15));
    return QString::asprintf("%lld:%02lld", total / 60, total % 60);
}

QString ShownNumber::spans(const std::vector<TimeRange>& parts) {
    constexpr std::size_t named = 3;
    QStringList texts;
    for (std::size_t i = 0; i < std::min(parts.size(), named); ++i) {
        // Each end reads as the player's clock reads there (a part lost up to 1.04 s ends at 0:01),
        // and a part shorter than a second still spans one.
        const double start = std::floor(parts[i].start);
        const double end = std::max(std::floor(parts[i].end + 1e-3), start + 1);
        texts << clock(start) + QStringLiteral("\u2013") + clock(end);
    }
    if (parts.size() > named) texts << QStringLiteral("\u2026");
    return texts.join(QStringLiteral(", "));
}

}  // namespace brivel
