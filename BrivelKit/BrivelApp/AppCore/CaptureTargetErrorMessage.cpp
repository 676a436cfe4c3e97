/*
 * Maps each case of a capture-target error to one fixed text key and looks that key up, so nothing
 * of the error's payload reaches the text.
 */
#include "BrivelApp/AppCore/CaptureTargetErrorMessage.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

namespace brivel {

QString CaptureTargetErrorMessage::key(const CaptureTargetError& error) {
    using Case = CaptureTargetError::Case;
    switch (error.which()) {
    case Case::invalidNormalizedRect: return BrivelL10n::key("recording.captureTarget.invalidArea");
    case Case::invalidDisplayGeometry: return BrivelL10n::key("recording.captureTarget.invalidGeometry");
    case Case::targetNotFound:
        // A targetNotFound error that carries no target kind is treated as a missing display.
        switch (error.targetKind().value_or(CaptureTargetKind::display)) {
        case CaptureTargetKind::display: return BrivelL10n::key("recording.captureTarget.displayMissing");
        case CaptureTargetKind::window: return BrivelL10n::key("recording.captureTarget.windowMissing");
        case CaptureTargetKind::application: return BrivelL10n::key("recording.captureTarget.applicationMissing");
        case CaptureTargetKind::area: return BrivelL10n::key("recording.captureTarget.areaMissing");
        }
        // Reached only when the kind holds a value outside the four listed; the switch is left and
        // the catalogUnavailable key at the end is returned.
        break;
    case Case::targetExcludedByPrivacy: return BrivelL10n::key("recording.captureTarget.excluded");
    case Case::catalogUnavailable: return BrivelL10n::key("recording.captureTarget.catalogUnavailable");
    // Both identity cases share the invalidIdentity text.
    case Case::invalidWindowIdentity:
    case Case::invalidApplicationIdentity: return BrivelL10n::key("recording.captureTarget.invalidIdentity");
    case Case::ownApplicationCannotBeCaptured: return BrivelL10n::key("recording.captureTarget.ownApplication");
    case Case::applicationHasNoCaptureCanvas: return BrivelL10n::key("recording.captureTarget.applicationNoCanvas");
    case Case::applicationSpansMultipleDisplays:
        return BrivelL10n::key("recording.captureTarget.applicationMultipleDisplays");
    }
    // A case value outside the switch gets the catalogUnavailable text, never an empty key.
    return BrivelL10n::key("recording.captureTarget.catalogUnavailable");
}

QString CaptureTargetErrorMessage::text(const CaptureTargetError& error, const std::optional<QString>& locale) {
    // With a locale, the lookup uses that language's table with English as the fallback; without
    // one, it uses the interface language.
    return locale ? BrivelL10n::tr(key(error), *locale) : BrivelL10n::tr(key(error));
}

}  // namespace brivel
