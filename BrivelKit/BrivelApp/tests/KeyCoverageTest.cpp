// Every text key the application's C++ and QML name exists in every language table.
//
// A key is found where it is looked up or kept for a lookup:
//   QML  BrivelL10n.tr("k", ...), BrivelL10n.format("k", ...), and a property whose name ends in
//        "Key" given a literal: titleKey: "settings.countdown"
//   C++  BrivelL10n::tr(...), BrivelL10n::format(...), BrivelL10n::key("k"), and calls of a helper
//        of the same file that hands its first parameter straight on:
//            QString localized(const char* key) { return BrivelL10n::tr(QString::fromLatin1(key)); }
//            ... localized("recording.lowDiskAutoStopped") ...
// Every literal in the first argument counts (both sides of `checked ? "a.on" : "a.off"`).
// Comments are skipped.
#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace brivel {
namespace {

// One key found in a source file; place is the path relative to the source root, then ":" and the
// 1-based line, so section 1 after ":" is the line number, as the self-test reads it.
struct Use {
    QString key;
    QString place;  // file:line
};

// The text with comments blanked out (line breaks kept, so positions keep their line numbers).
QString withoutComments(const QString& text) {
    QString out = text;
    // A small state machine over the text. Both quote kinds open a string, so a "//" inside a
    // literal is not taken for a comment. quote remembers which one opened it, so the other kind
    // inside it does not close it.
    enum { code, string, lineComment, blockComment } mode = code;
    QChar quote;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        switch (mode) {
        case code:
            if (c == u'"' || c == u'\'') {
                mode = string;
                quote = c;
            } else if (c == u'/' && next == u'/') {
                mode = lineComment;
                out[i] = u' ';
            } else if (c == u'/' && next == u'*') {
                mode = blockComment;
                out[i] = u' ';
            }
            break;
        case string:
            // A backslash skips the escaped character, so \" or \' stays inside the string.
            if (c == u'\\') ++i;
            else if (c == quote) mode = code;
            break;
        case lineComment:
            // The line break itself is kept, and it returns to code.
            if (c == u'\n') mode = code;
            else out[i] = u' ';
            break;
        case blockComment:
            if (c == u'*' && next == u'/') {
                out[i] = out[i + 1] = u' ';
                ++i;
                mode = code;
            } else if (c != u'\n') {
                out[i] = u' ';
            }
            break;
        }
    }
    return out;
}

// The first argument of the call whose "(" is at `open`: up to its top-level "," or ")".
QString firstArgument(const QString& text, qsizetype open) {
    // The "(" at open takes depth to 1. The argument ends at a "," at depth 1, or at the ")" that
    // brings depth back to 0. Example: at the "(" of tr(on ? "a" : "b", lang) it returns ` on ?
    // "a" : "b"`. Only double-quoted literals are tracked, so a "," or ")" inside one ends
    // nothing. If the text runs out first, the result is empty.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            if (c == u'\\') ++i;
            else if (c == u'"') inString = false;
            continue;
        }
        if (c == u'"') inString = true;
        else if (c == u'(' || c == u'[' || c == u'{') ++depth;
        else if (c == u')' || c == u']' || c == u'}') {
            if (--depth == 0) return text.mid(open + 1, i - open - 1);
        } else if (c == u',' && depth == 1) {
            return text.mid(open + 1, i - open - 1);
        }
    }
    return {};
}

// An unreadable file yields no uses. Otherwise the comment-free text is searched three ways:
// direct lookups, calls of same-file helpers, and (QML only) *Key properties.
std::vector<Use> keysUsedIn(const QString& path, const QString& relative) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = withoutComments(QString::fromUtf8(file.readAll()));
    // Counts the line breaks before the offset. This is right only because withoutComments kept
    // every line break.
    const auto lineOf = [&](qsizetype at) { return relative + u':' + QString::number(text.left(at).count(u'\n') + 1); };
    // Matches the QML "." and the C++ "::" forms. The match ends on the "(", so capturedEnd() - 1
    // is the position firstArgument needs.
    static const QRegularExpression call(QStringLiteral(R"(BrivelL10n(\.|::)(tr|format|key)\s*\()"));
    // A literal is read only if it has no backslash or inner quote.
    static const QRegularExpression literal(QStringLiteral(R"re("([^"\\]*)")re"));
    static const QRegularExpression keyProperty(QStringLiteral(R"re(\b\w*Key\s*:\s*"([^"\\]+)")re"));
    // Screens literals that are not keys. "settings.countdown" passes. "Not a key" and "%.2f"
    // fail: the first has spaces and no dot, and the second does not start with a lower-case
    // letter.
    static const QRegularExpression keyLike(QStringLiteral(R"(^[a-z][A-Za-z0-9]*(\.[A-Za-z0-9]+)+$)"));
    // Captures the name of a function whose first parameter is a const char* or const QString and
    // whose body begins with return BrivelL10n::tr( or ::format(. The regex does not check that
    // the parameter is what gets passed on.
    static const QRegularExpression helper(QStringLiteral(
        R"(\b(\w+)\s*\(\s*const\s+(?:char\s*\*|QString\s*&?)\s*\w*[^)]*\)\s*\{\s*return\s+BrivelL10n::(?:tr|format)\s*\()"));
    std::vector<Use> uses;
    // Every key-like literal in a call's first argument counts, so both sides of a ?: are found.
    // Each is placed at the line where the call starts.
    const auto scan = [&](const QRegularExpression& calls) {
        for (auto found = calls.globalMatch(text); found.hasNext();) {
            const auto match = found.next();
            const QString argument = firstArgument(text, match.capturedEnd() - 1);
            for (auto inner = literal.globalMatch(argument); inner.hasNext();) {
                const QString key = inner.next().captured(1);
                if (keyLike.match(key).hasMatch()) uses.push_back({key, lineOf(match.capturedStart())});
            }
        }
    };
    scan(call);
    QStringList helpers;
    for (auto found = helper.globalMatch(text); found.hasNext();) helpers << found.next().captured(1);
    // The helper names go into one alternation. A helper's own definition matches too, but its
    // first argument ("const char* key") holds no literal, so it adds nothing.
    if (!helpers.isEmpty()) scan(QRegularExpression(QStringLiteral("\\b(%1)\\s*\\(").arg(helpers.join(u'|'))));
    if (path.endsWith(QLatin1String(".qml"))) {
        for (auto found = keyProperty.globalMatch(text); found.hasNext();) {
            const auto match = found.next();
            if (keyLike.match(match.captured(1)).hasMatch()) uses.push_back({match.captured(1), lineOf(match.capturedStart())});
        }
    }
    return uses;
}

// All keys of one locale, across all its table files. A file that fails to open or parse is
// reported, but it gives an empty object and the loop goes on.
std::set<QString> tableKeys(const QString& locale) {
    std::set<QString> keys;
    for (const QString& path : BrivelL10n::tableFiles(locale)) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = table.begin(); it != table.end(); ++it) keys.insert(it.key());
    }
    return keys;
}

// BRIVEL_APP_SOURCE_DIR comes from the build. Files under tests/ are skipped, so the sample and
// test-only keys in them are not demanded from the tables.
std::vector<Use> keysUsedByTheApplication() {
    const QString root = QStringLiteral(BRIVEL_APP_SOURCE_DIR);
    std::vector<Use> uses;
    QDirIterator files(root, {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (relative.startsWith(QLatin1String("tests/"))) continue;
        for (Use& use : keysUsedIn(path, relative)) uses.push_back(std::move(use));
    }
    return uses;
}

TEST(KeyCoverage, EveryKeyTheApplicationNamesHasATextInEveryLanguage) {
    const std::vector<Use> uses = keysUsedByTheApplication();
    // A wrong root would find no files and the test below would pass with nothing checked, so too
    // small a haul fails here first.
    ASSERT_GT(uses.size(), 10u) << "the scan found almost nothing: is BRIVEL_APP_SOURCE_DIR right?";
    for (const QString& locale : BrivelL10n::availableLocales()) {
        const std::set<QString> keys = tableKeys(locale);
        std::map<QString, QStringList> missing;
        for (const Use& use : uses) {
            // A std::map keeps the report sorted by key and lists each missing key once, with
            // every place that uses it.
            if (!keys.count(use.key)) missing[use.key] << use.place;
        }
        std::string report;
        for (const auto& [key, places] : missing) {
            report += "  " + key.toStdString() + "  (" + places.join(QStringLiteral(", ")).toStdString() + ")\n";
        }
        EXPECT_TRUE(missing.empty()) << missing.size() << " key(s) missing from the " << locale.toStdString()
                                     << " tables (translations/<Subsystem>." << locale.toStdString() << ".json):\n" << report;
    }
}

// Runs keysUsedIn on small files written to a temporary folder and checks exactly which keys come
// back, and from which lines.
TEST(KeyCoverage, TheScanFindsKeysInEveryFormAndIgnoresComments) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Sample.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(Item {
    // Text { text: BrivelL10n.tr("commented.out", BrivelL10n.language) }
    Text { text: BrivelL10n.tr(on ? "toggle.on" : "toggle.off", BrivelL10n.language) }
    Text { text: BrivelL10n.format("about.version", [version], BrivelL10n.language) }
    Row { titleKey: "settings.countdown"; title: "Not a key" }
    /* BrivelL10n.tr("block.comment") */
    Text { text: BrivelL10n.tr(model.key, BrivelL10n.language) }
}
)");
    file.close();
    QStringList found;
    for (const Use& use : keysUsedIn(path, QStringLiteral("Sample.qml"))) found << use.key + u'@' + use.place.section(u':', 1);
    found.sort();
    EXPECT_EQ(found, (QStringList{"about.version@4", "settings.countdown@5", "toggle.off@3", "toggle.on@3"}));

    const QString source = folder.filePath(QStringLiteral("Sample.cpp"));
    QFile cpp(source);
    ASSERT_TRUE(cpp.open(QIODevice::WriteOnly));
    cpp.write(R"(namespace {
QString localized(const char* key) { return BrivelL10n::tr(QString::fromLatin1(key)); }
}
void show() {
    warning = localized("recording.lowDiskAutoStopped");
    label = BrivelL10n::format(QStringLiteral("about.version"), {version});
    log("RecorderViewModel.stop: done"); // localized("not.this")
    open(QStringLiteral("project.json"));
    reason = BrivelL10n::key("permissions.reason.wayland");
}
)");
    cpp.close();
    found.clear();
    for (const Use& use : keysUsedIn(source, QStringLiteral("Sample.cpp"))) found << use.key + u'@' + use.place.section(u':', 1);
    found.sort();
    EXPECT_EQ(found, (QStringList{"about.version@6", "permissions.reason.wayland@9", "recording.lowDiskAutoStopped@5"}));
}

}  // namespace
}  // namespace brivel
