/*
 * Checks a chosen photo and copies it into the project's assets/backgrounds folder, and deletes
 * such copies again. importPhoto reads the header for format and size, decodes the whole picture,
 * then copies the source file itself (not the decoded pixels) under a name built by
 * sanitizedBaseName plus a short token, and returns the folder-relative reference.
 * removeManagedPhoto deletes a copy only when both the reference text and its resolved, normalized
 * path lie inside the folder. removeUnreferencedPhotos walks the folder and sends each stale,
 * unreferenced file through removeManagedPhoto, so the same checks apply. BackgroundPhotoError
 * carries the kind, the pixel size and any system code, from which localizedDescription picks the
 * message.
 */
#include "BackgroundPhotoStore.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/FailureMessage.h"
#include "EditModel/BackgroundImageReference.h"
#include "Foundation/FileLog.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <system_error>

namespace brivel {

namespace fs = std::filesystem;

namespace {

// Every reference stored in the edit starts with this text, "assets/backgrounds/". It is used both
// to build a reference and to recognise one.
const std::string referencePrefix = std::string(BackgroundPhotoStore::folder) + "/";

QString pathText(const fs::path& path) { return QString::fromStdString(path.string()); }

// Letters, marks and digits of any script may stay in a file name, and so may '-' and '_'. Spaces,
// punctuation, symbols and control characters reach the default, and the caller replaces each of
// them.
bool allowedInName(char32_t scalar) {
    if (scalar == U'-' || scalar == U'_') return true;
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// A UUID's text without braces starts with 8 hexadecimal digits before its first '-', so left(8)
// gives the token. Lower-casing keeps every name in one case.
std::string newToken() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower().toStdString();
}

// The folder's path with a trailing separator, for prefix tests of resolved paths.
std::string folderPrefix(const fs::path& projectURL) {
    // lexically_normal resolves "..", and the result gets a trailing separator. With
    // "/p/assets/backgrounds/" as the prefix, a sibling such as "/p/assets/backgrounds2/x" does
    // not match.
    std::string prefix = (projectURL / BackgroundPhotoStore::folder).lexically_normal().string();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return prefix;
}

}  // namespace

BackgroundPhotoError::BackgroundPhotoError(Kind kind, std::string detail, int width, int height)
    : std::runtime_error(std::move(detail)), errorKind(kind), pixelWidth(width), pixelHeight(height) {}

// This constructor always makes an io error. The code is kept so the message can name the system's
// reason.
BackgroundPhotoError::BackgroundPhotoError(std::string detail, std::error_code code)
    : BackgroundPhotoError(Kind::io, std::move(detail)) {
    systemCode = code;
}

// io is left out of the switch so it falls through to the code-based text. A default-constructed
// code (value 0) tests false, which gives writeFailed.
QString BackgroundPhotoError::localizedDescription() const {
    switch (errorKind) {
    case Kind::unsupportedImage: return BrivelL10n::tr(QStringLiteral("effects.photoUnsupported"));
    case Kind::tooLarge:
        return BrivelL10n::format(QStringLiteral("effects.photoTooLarge"),
                                  {pixelWidth, pixelHeight, BackgroundPhotoStore::maximumMegapixels});
    case Kind::damaged: return BrivelL10n::tr(QStringLiteral("effects.photoDamaged"));
    case Kind::io: break;
    }
    const FailureKind failure = systemCode ? FailureKinds::ofErrno(systemCode.value(), FailureKind::writeFailed)
                                           : FailureKind::writeFailed;
    return BrivelL10n::format(QStringLiteral("effects.photoNotCopied"), {FailureMessage::reason(failure)});
}

// Example: "My photo (1)" becomes "My-photo--1-", and trimming gives "My-photo--1". "(*)" becomes
// "---", trims to empty and gives "background". Each refused character maps to one '-', so runs of
// '-' are not merged.
QString BackgroundPhotoStore::sanitizedBaseName(const QString& name) {
    QString replaced;
    for (char32_t scalar : name.toUcs4()) {
        // Works on UCS-4 scalars, so a character outside the BMP is tested and kept whole rather
        // than as two UTF-16 halves.
        if (allowedInName(scalar)) replaced += QString::fromUcs4(&scalar, 1);
        else replaced += QLatin1Char('-');
    }
    qsizetype first = 0, last = replaced.size();
    while (first < last && replaced[first] == QLatin1Char('-')) ++first;
    while (last > first && replaced[last - 1] == QLatin1Char('-')) --last;
    const QString trimmed = replaced.mid(first, last - first);
    if (trimmed.isEmpty()) return QStringLiteral("background");

    // The first 48 characters as a reader counts them (a letter with its marks is one).
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    // Each boundary ends one grapheme, and at the 48th, left(at) cuts exactly there. A name of 48
    // graphemes or fewer never reaches the count and is returned whole.
    for (qsizetype at = graphemes.toNextBoundary(); at != -1; at = graphemes.toNextBoundary())
        if (++count == 48) return trimmed.left(at);
    return trimmed;
}

// Steps run in a fixed order: header check, cancel check, full decode, cancel check, folder
// creation, copy, cancel check. Nothing is written before the folder is made, so a refusal or an
// early cancel leaves the disk untouched.
std::optional<std::string> BackgroundPhotoStore::importPhoto(const fs::path& source, const fs::path& projectURL,
                                                             const std::function<bool()>& cancelled,
                                                             const TokenSource& token) {
    auto isCancelled = [&] { return cancelled && cancelled(); };

    // Know what it is and how large it is from the header before any pixel is decoded.
    QImageReader reader(pathText(source));
    // The file's content decides the format, not its extension, so a PNG named .jpg is still read.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        throw BackgroundPhotoError(BackgroundPhotoError::Kind::unsupportedImage,
                                   "not a readable picture: " + reader.errorString().toStdString());
    const QSize size = reader.size();
    // The product is taken in 64 bits, because 50000 by 50000 would overflow int. Example: 8000 by
    // 7000 is 56,000,000, above 50 × 1,000,000, so it is refused before decoding. An invalid
    // header size skips this test.
    if (size.isValid() &&
        static_cast<qint64>(size.width()) * size.height() > static_cast<qint64>(maximumMegapixels) * 1'000'000)
        throw BackgroundPhotoError(BackgroundPhotoError::Kind::tooLarge, "picture too large", size.width(),
                                   size.height());
    if (isCancelled()) return std::nullopt;
    const QImage decoded = reader.read();
    if (decoded.isNull())
        throw BackgroundPhotoError(BackgroundPhotoError::Kind::damaged,
                                   "picture does not decode: " + reader.errorString().toStdString());
    // The decoded size is checked again, which covers pictures whose header gave no valid size.
    if (static_cast<qint64>(decoded.width()) * decoded.height() > static_cast<qint64>(maximumMegapixels) * 1'000'000)
        throw BackgroundPhotoError(BackgroundPhotoError::Kind::tooLarge, "picture too large", decoded.width(),
                                   decoded.height());
    if (isCancelled()) return std::nullopt;

    const fs::path folderPath = projectURL / folder;
    std::error_code error;
    fs::create_directories(folderPath, error);
    if (error) throw BackgroundPhotoError("cannot make " + folderPath.string() + ": " + error.message(), error);

    // The extension comes without its dot and in lower case. Example: "/pics/Beach Day.JPG" with
    // token "0a1b2c3d" gives the reference "assets/backgrounds/Beach-Day-0a1b2c3d.jpg".
    const QString extension = QString::fromStdString(source.extension().string()).mid(1).toLower();
    std::string name = sanitizedBaseName(QString::fromStdString(source.stem().string())).toStdString() + "-" +
                       (token ? token() : newToken());
    if (!extension.isEmpty()) {
        name += '.';
        name += extension.toStdString();
    }
    const fs::path target = folderPath / name;

    // copy_file refuses an existing target; a partly written copy is removed.
    if (!fs::copy_file(source, target, fs::copy_options::none, error) || error) {
        // The copy's own error is told, not that of removing what it left.
        std::error_code ignored;
        // A file_exists error means the name belongs to another copy, so that file is not deleted.
        // Any other failure may have left a partial file, and that file is removed.
        if (error != std::errc::file_exists) fs::remove(target, ignored);
        throw BackgroundPhotoError(error ? "cannot copy to " + target.string() + ": " + error.message()
                                         : std::string("the photo could not be copied"),
                                   error);
    }
    // A cancel after the copy deletes the new file, so a cancelled import leaves no file behind.
    if (isCancelled()) {
        fs::remove(target, error);
        return std::nullopt;
    }
    return referencePrefix + name;
}

void BackgroundPhotoStore::removeManagedPhoto(const std::optional<std::string>& reference, const fs::path& projectURL) {
    // rfind(prefix, 0) == 0 is a starts-with test. A reference that does not start with the
    // folder's text is never touched.
    if (!reference || reference->rfind(referencePrefix, 0) != 0) return;
    const std::optional<fs::path> resolved = BackgroundImageReference::resolve(reference, projectURL);
    if (!resolved) return;
    const std::string normalized = resolved->lexically_normal().string();
    // The resolved path must still lie in the folder after normalisation.
    // "assets/backgrounds/../x" passes the text test but stops here.
    if (normalized.rfind(folderPrefix(projectURL), 0) != 0) return;
    std::error_code error;
    // An error while checking counts as absent, so a missing file returns quietly and only the
    // removal itself throws.
    if (!fs::exists(*resolved, error)) return;
    fs::remove(*resolved);  // throws filesystem_error
}

// Referenced files are kept as normalized resolved paths, the same form the folder's entries are
// compared in.
int BackgroundPhotoStore::removeUnreferencedPhotos(const fs::path& projectURL, const std::set<std::string>& references,
                                                   fs::file_time_type writtenBefore) {
    std::set<std::string> kept;
    for (const std::string& reference : references)
        if (const std::optional<fs::path> file = BackgroundImageReference::resolve(reference, projectURL))
            kept.insert(file->lexically_normal().string());

    int removed = 0;
    std::error_code error;
    fs::directory_iterator entries(projectURL / folder, error);
    if (error) return 0;  // no folder: nothing was imported
    for (const fs::directory_entry& entry : entries) {
        // Directories, and entries whose type cannot be read, are skipped.
        if (!entry.is_regular_file(error)) continue;
        if (kept.contains(entry.path().lexically_normal().string())) continue;
        const fs::file_time_type written = entry.last_write_time(error);
        // A file written after writtenBefore is kept, and so is one whose time cannot be read.
        if (error || written > writtenBefore) continue;
        try {
            // Going through removeManagedPhoto applies its containment checks to each name. A
            // throw there is logged, and the file stays uncounted.
            removeManagedPhoto(referencePrefix + entry.path().filename().string(), projectURL);
            ++removed;
        } catch (const std::exception& failure) {
            FileLog::log("BackgroundPhotoStore.removeUnreferencedPhotos: " + entry.path().string() +
                         " stays: " + failure.what());
        }
    }
    return removed;
}

}  // namespace brivel
