/*
 * Maps each failure kind to a translated message; writeUnknown, and any value outside the listed
 * cases, falls through to the generic write-failure text.
 */
#include "LibraryFileError.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

namespace brivel {

QString LibraryFileError::localizedDescription() const {
    switch (kind) {
    case Kind::invalidFileName: return BrivelL10n::tr(QStringLiteral("library.errorInvalidName"));
    case Kind::noSuchFile: return BrivelL10n::tr(QStringLiteral("library.errorNotARecording"));
    case Kind::writeUnknown: break;
    }
    return BrivelL10n::tr(QStringLiteral("library.errorWriteFailed"));
}

}  // namespace brivel
