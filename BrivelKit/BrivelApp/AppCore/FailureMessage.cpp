/*
 * Turns an exception into a FailureKind and that kind into the localized clause under the key
 * "failure.<kind name>"; the error's own text is never used.
 */
#include "FailureMessage.h"

#include "BrivelL10n.h"
#include "Recorder/RecordingError.h"
#include "RenderEngine/RenderError.h"
#include "Transcription/ModelDownloader.h"
#include "Transcription/TranscriptionEngine.h"

#include <system_error>

namespace brivel {

FailureKind FailureMessage::kindOf(const std::exception& error) {
    // The engines' error types are tried in turn and give the kind they carry; a
    // SpeechRecognitionFailure always counts as damaged media.
    if (const auto* render = dynamic_cast<const RenderError*>(&error)) return render->failure();
    if (const auto* recording = dynamic_cast<const RecordingError*>(&error)) return recording->failure();
    if (const auto* speech = dynamic_cast<const SpeechEngineError*>(&error)) return speech->failure();
    if (const auto* download = dynamic_cast<const ModelDownloadError*>(&error)) return download->failure();
    if (dynamic_cast<const SpeechRecognitionFailure*>(&error)) return FailureKind::mediaDamaged;
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_category& category = system->code().category();
        // Only the errno categories are mapped, with unexpected as the fallback for an errno that
        // has no kind; any other category falls to unexpected below.
        if (category == std::generic_category() || category == std::system_category())
            return FailureKinds::ofErrno(system->code().value(), FailureKind::unexpected);
    }
    return FailureKind::unexpected;
}

QString FailureMessage::reason(FailureKind kind) {
    return BrivelL10n::tr(QStringLiteral("failure.") + QString::fromLatin1(FailureKinds::name(kind).data(),
                                                                           FailureKinds::name(kind).size()));
}

QString FailureMessage::reason(const std::exception_ptr& error) {
    try {
        // A null pointer skips the rethrow and an exception not derived from std::exception is
        // swallowed; both end in the unexpected clause.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return reason(thrown);
    } catch (...) {
    }
    return reason(FailureKind::unexpected);
}

}  // namespace brivel
