/*
 * Maps a file-system exception's errno to one of a few localized clauses; anything that is not a
 * system_error of an errno category gives the unexpected clause.
 */
#include "FileErrorMessage.h"

#include "BrivelL10n.h"

#include <cerrno>
#include <system_error>

namespace brivel {
namespace {

QString text(const char* key) { return BrivelL10n::tr(QString::fromLatin1(key)); }

}  // namespace

QString FileErrorMessage::reason(const std::exception& error) {
    const auto* system = dynamic_cast<const std::system_error*>(&error);
    if (!system) return text("file.error.unexpected");
    const std::error_code code = system->code();
    if (code.category() != std::generic_category() && code.category() != std::system_category())
        return text("file.error.unexpected");
    switch (code.value()) {
    case EISDIR: return text("file.error.folderInTheWay");
    case EACCES:
    case EPERM: return text("file.error.noPermission");
    case ENOSPC:
    // A full disk and an exhausted quota read the same to the user.
    case EDQUOT: return text("file.error.diskFull");
    case EROFS: return text("file.error.readOnly");
    case ENOENT:
    case ENOTDIR: return text("file.error.folderGone");
    // Any other code fills the placeholder of file.error.other with its number, as text.
    default: return BrivelL10n::format(QStringLiteral("file.error.other"), {QString::number(code.value())});
    }
}

QString FileErrorMessage::reason(const std::exception_ptr& error) {
    try {
        // A null pointer or an exception not derived from std::exception ends in the unexpected
        // clause.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return reason(thrown);
    } catch (...) {
    }
    return text("file.error.unexpected");
}

}  // namespace brivel
