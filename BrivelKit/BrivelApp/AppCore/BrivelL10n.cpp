/*
 * Looks up interface texts by key in JSON tables bundled as resources, and fills printf-style
 * placeholders with numbers formatted for the interface language. tables() reads the files of
 * every available locale once, on first use. currentLocale() resolves the stored language setting
 * to a locale code and caches it until languageSettingChanged() drops the cache. tr() tries the
 * language's table, then English, then returns the key itself; format() chains tr() and fill().
 */
#include "BrivelApp/AppCore/BrivelL10n.h"

#include "BrivelApp/AppCore/AppNotifications.h"
#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/AppCore/SettingsKeys.h"
#include "Foundation/Json.h"
#include "Foundation/FileLog.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSettings>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace brivel {
namespace {

using Table = QHash<QString, QString>;

// Adds one table file's texts to `table`; a file that cannot be read is logged and adds nothing.
void loadFile(const QString& path, Table& table) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        FileLog::log(QStringLiteral("BrivelL10n.loadTable: cannot open %1; its texts show their keys").arg(path).toStdString());
        return;
    }
    try {
        const QByteArray bytes = file.readAll();
        const Json json = JsonReader::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
        json::expectObject(json, "Localizable");
        // Texts are gathered apart and merged only after the whole file has parsed, so a failing
        // file adds none of its entries.
        Table texts;
        for (const auto& [key, text] : json.items()) {
            // Entries whose value is not a string are skipped without a log entry.
            if (text.is_string()) texts.insert(QString::fromStdString(key), QString::fromStdString(text.get<std::string>()));
        }
        // Merging replaces the value of a key already present, so among files read in name order
        // the later file wins.
        table.insert(texts);
    } catch (const std::exception& error) {
        FileLog::log(QStringLiteral("BrivelL10n.loadTable: %1 is not readable (%2); its texts show their keys")
                         .arg(path, QString::fromUtf8(error.what()))
                         .toStdString());
    }
}

Table loadTable(const QString& locale) {
    const QStringList files = BrivelL10n::tableFiles(locale);
    if (files.isEmpty()) FileLog::log(QStringLiteral("BrivelL10n.loadTable: no table for %1; its texts show their keys").arg(locale).toStdString());
    Table table;
    for (const QString& path : files) loadFile(path, table);
    return table;
}

// The tables are read once, on first use (thread-safe static), and never change afterwards.
const std::map<QString, Table>& tables() {
    // A function-local static, so concurrent first callers wait for a single load.
    static const std::map<QString, Table> loaded = [] {
        std::map<QString, Table> all;
        for (const QString& available : BrivelL10n::availableLocales()) all.emplace(available, loadTable(available));
        return all;
    }();
    return loaded;
}

const Table* tableFor(const QString& locale) {
    const auto found = tables().find(locale);
    return found != tables().end() ? &found->second : nullptr;
}

// "ru" for "ru", "ru_RU", "ru-RU"; the whole text when it has no separator.
QString languageCode(const QString& locale) { return locale.section(u'-', 0, 0).section(u'_', 0, 0).toLower(); }

// Opens the default QSettings scope on every call, which is why currentLocale caches the result.
QString chosenLanguage() { return QSettings().value(BrivelL10n::languageSettingsKey()).toString(); }

// The language currentLocale() resolved, kept until the setting changes: opening the settings
// for every text cost more than building the text. `generation` counts the changes, so that a
// lookup that read the setting before a change does not keep what it read.
struct ResolvedLanguage {
    std::mutex lock;
    std::optional<QString> locale;
    std::uint64_t generation = 0;
};

ResolvedLanguage& resolvedLanguage() {
    static ResolvedLanguage resolved;
    return resolved;
}

QString resolveLocale(const QString& chosen) {
    // An explicit choice wins. "system", an empty value or an unknown value walks the desktop's UI
    // languages: ["de-DE", "ru-RU"] tries "de", which is not available, then takes "ru".
    if (chosen == u"english") return QStringLiteral("en");
    if (chosen == u"russian") return QStringLiteral("ru");
    const QStringList available = BrivelL10n::availableLocales();
    for (const QString& preferred : QLocale::system().uiLanguages()) {
        const QString language = languageCode(preferred);
        if (available.contains(language)) return language;
    }
    // None of the preferred languages is available, so the first available locale, "en", is used.
    return available.first();
}

// A decimal's precision from a printf spec such as ".1"; -1 when none is given.
int precisionOf(const QString& flags) {
    const qsizetype dot = flags.indexOf(u'.');
    // With no dot the result is -1, which formatted() turns into six decimals as printf does. A
    // dot with no digits, as in "%.f", gives 0.
    if (dot < 0) return -1;
    bool ok = false;
    const int precision = flags.mid(dot + 1).toInt(&ok);
    return ok ? precision : 0;
}

QString formatted(const QString& spec, QChar conversion, const QVariant& argument, const QLocale& locale) {
    switch (conversion.unicode()) {
    case 'd':
    case 'i':
        // Grouping is off in `locale`, so 1234 prints as "1234"; an argument that is not numeric
        // converts to 0.
        return locale.toString(argument.toLongLong());
    case 'u':
        return locale.toString(argument.toULongLong());
    case 'f': {
        const int precision = precisionOf(spec);
        return locale.toString(argument.toDouble(), 'f', precision < 0 ? 6 : precision);
    }
    default:  // 's', '@'
        return argument.toString();
    }
}

}  // namespace

QString BrivelL10n::languageSettingsKey() { return QString::fromLatin1(SettingsKeys::appLanguage); }

QStringList BrivelL10n::availableLocales() { return {QStringLiteral("en"), QStringLiteral("ru")}; }

QStringList BrivelL10n::tableFiles(const QString& locale) {
    const QDir folder(QStringLiteral(":/Brivel/translations"));
    QStringList files;
    for (const QString& name : folder.entryList({QStringLiteral("*.%1.json").arg(locale)}, QDir::Files, QDir::Name)) {
        files << folder.filePath(name);
    }
    return files;
}

QString BrivelL10n::currentLocale() {
    ResolvedLanguage& resolved = resolvedLanguage();
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(resolved.lock);
        if (resolved.locale) return *resolved.locale;
        generation = resolved.generation;
    }
    // Resolved outside the lock, so a slow settings read does not hold up other lookups.
    const QString locale = resolveLocale(chosenLanguage());
    std::lock_guard guard(resolved.lock);
    // If languageSettingChanged ran in the meantime, the generation has moved on. This result is
    // returned but not cached, so the next call reads the new setting.
    if (resolved.generation == generation) resolved.locale = locale;
    return locale;
}

void BrivelL10n::languageSettingChanged() {
    ResolvedLanguage& resolved = resolvedLanguage();
    std::lock_guard guard(resolved.lock);
    resolved.locale.reset();
    // Bumping the generation also stops a currentLocale call already in progress from caching a
    // value it read before this change.
    ++resolved.generation;
}

namespace {
QLocale numbersOf(const QString& locale) {
    // Any locale whose language code is not "ru" formats as US English: "ru-RU" gives Russian,
    // while "en" and "de" give English.
    QLocale numbers = languageCode(locale) == u"ru" ? QLocale(QLocale::Russian, QLocale::Russia)
                                                    : QLocale(QLocale::English, QLocale::UnitedStates);
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);  // as printf: 1234, not 1,234
    return numbers;
}
}  // namespace

// The interface language's format, so that one screen never mixes "2.5" with "2,5" and a Russian
// desktop with an English interface shows English numbers.
QLocale BrivelL10n::formattingLocale() { return numbersOf(currentLocale()); }

QString BrivelL10n::tr(const QString& key) { return tr(key, currentLocale()); }

QString BrivelL10n::tr(const QString& key, const QString& locale) {
    // The candidates are the language code of `locale`, then English. For "ru_RU" the Russian
    // table is tried first; for "en" English is simply tried twice.
    for (const QString& candidate : {languageCode(locale), QStringLiteral("en")}) {
        if (const Table* table = tableFor(candidate)) {
            const QString text = table->value(key);
            // An empty text, or one equal to its key, counts as untranslated, so the next table or
            // the key itself is used.
            if (!text.isEmpty() && text != key) return text;
        }
    }
    return key;
}

QString BrivelL10n::format(const QString& key, const QVariantList& arguments) {
    return fill(tr(key), arguments, formattingLocale());
}

QString BrivelL10n::format(const QString& key, const QVariantList& arguments, const QString& locale) {
    return fill(tr(key, locale), arguments, numbersOf(locale));
}

QString BrivelL10n::fill(const QString& text, const QVariantList& arguments, QLocale numbers) {
    // Set again here because callers may pass any QLocale, not only one built by numbersOf.
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);  // as printf: 1234, not 1,234
    QString out;
    out.reserve(text.size() + 16);
    qsizetype next = 0;  // the argument the next unnumbered placeholder takes
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            out += text[i];
            continue;
        }
        // A doubled percent sign prints one percent sign and consumes both characters.
        if (i + 1 < text.size() && text[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // %[n$][flags, width, .precision][l|ll]conversion
        qsizetype j = i + 1;
        qsizetype index = -1;
        qsizetype digits = j;
        while (digits < text.size() && text[digits].isDigit()) ++digits;
        // Digits followed by '$' select a 1-based argument, so "%2$s" gives index 1. Digits
        // without '$' are scanned again below as width.
        if (digits > j && digits < text.size() && text[digits] == u'$') {
            index = text.mid(j, digits - j).toInt() - 1;
            j = digits + 1;
        }
        const qsizetype specStart = j;
        while (j < text.size() && (text[j].isDigit() || text[j] == u'.' || text[j] == u'-' || text[j] == u'+')) ++j;
        const QString spec = text.mid(specStart, j - specStart);
        while (j < text.size() && text[j] == u'l') ++j;
        // A '%' not followed by a known conversion, such as "%x" or a trailing "%", is copied as a
        // lone percent sign, and scanning resumes just after it.
        if (j >= text.size() || !QStringLiteral("diufs@").contains(text[j])) {
            out += text[i];  // not a placeholder: keep the percent sign as text
            continue;
        }
        // Unnumbered placeholders take arguments in order; numbered ones leave `next` alone.
        // "%0$d" yields -1 here and so is treated as unnumbered.
        if (index < 0) index = next++;
        if (index >= 0 && index < arguments.size()) {
            out += formatted(spec, text[j], arguments[index], numbers);
        } else {
            // An index past the arguments, for example "%3$d" with two arguments, leaves the whole
            // placeholder text in the output.
            out += text.mid(i, j - i + 1);
        }
        i = j;
    }
    return out;
}

void BrivelL10n::chooseLanguage(AppSettings& settings, AppLanguage language) {
    // Stores the setting, which clears the cached locale, before posting. Observers woken later on
    // the main thread therefore already resolve the new language.
    settings.setAppLanguage(language);
    AppNotifications::postLanguageDidChange();
}

}  // namespace brivel
