/*
 * Fills a translated template with one number written in the interface locale, without group
 * separators. integer writes a whole number and ignores any precision in the template; number
 * writes a double with as many decimals as the placeholder asks for. Both hand the text to
 * substitute, which rewrites only the first number placeholder.
 */
#include "LocalizedFormat.h"

#include "RecordingsLibrary.h"
#include "BrivelApp/Shell/BrivelL10n.h"

#include <QRegularExpression>

#include <functional>

namespace brivel {
namespace {

// Replaces the first printf-style number placeholder of the template ("%d", "%lld", "%.1f", "%f")
// with `written`; "%%" reads as "%".
QString substitute(const QString& templateText, const std::function<QString(int decimals)>& written) {
    // Group 1 is all that follows the percent sign, so "%%" gives "%" there; group 2 is the
    // precision digits and group 3 the conversion letter.
    static const QRegularExpression placeholder(QStringLiteral("%(%|(?:\\.(\\d+))?(?:ll|l)?([dif]))"));
    QString result;
    qsizetype position = 0;
    bool replaced = false;
    auto it = placeholder.globalMatch(templateText);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += templateText.mid(position, match.capturedStart() - position);
        position = match.capturedEnd();
        if (match.captured(1) == u"%") {
            result += u'%';
        } else if (!replaced) {
            // "%.1f" gives 1 decimal, a bare "%f" gives 6 and "%d" gives 0. For example, "%.1f MB"
            // with 2.34 becomes "2.3 MB" in an English locale.
            const int decimals = match.captured(2).isEmpty() ? (match.captured(3) == u"f" ? 6 : 0)
                                                            : match.captured(2).toInt();
            result += written(decimals);
            replaced = true;
        } else {
            // Any later placeholder stays in the text as written.
            result += match.captured(0);
        }
    }
    // Adds the text after the last match; a template with no placeholder comes back unchanged.
    return result + templateText.mid(position);
}

}  // namespace

QString LocalizedFormat::integer(const QString& key, qint64 value) {
    QLocale locale = RecordingsLibrary::interfaceLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return substitute(BrivelL10n::tr(key), [&](int) { return locale.toString(value); });
}

QString LocalizedFormat::number(const QString& key, double value) {
    QLocale locale = RecordingsLibrary::interfaceLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return substitute(BrivelL10n::tr(key), [&](int decimals) { return locale.toString(value, 'f', decimals); });
}

}  // namespace brivel
