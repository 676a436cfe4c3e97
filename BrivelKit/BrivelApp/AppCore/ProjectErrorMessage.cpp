/*
 * Maps a project store error's kind to a localized reason for the user; both journal kinds share
 * one message.
 */
#include "ProjectErrorMessage.h"

#include "BrivelL10n.h"
#include "Project/ProjectStore.h"

namespace brivel {

QString ProjectErrorMessage::reason(const std::exception& error) {
    if (const auto* store = dynamic_cast<const ProjectStoreError*>(&error)) {
        switch (store->kind()) {
        case ProjectStoreError::Kind::notAProject: return BrivelL10n::tr(QStringLiteral("project.error.notAProject"));
        case ProjectStoreError::Kind::corruptManifest: return BrivelL10n::tr(QStringLiteral("project.error.corruptManifest"));
        case ProjectStoreError::Kind::noRecordingJournal:
        case ProjectStoreError::Kind::corruptRecordingJournal:
            return BrivelL10n::tr(QStringLiteral("project.error.journal"));
        }
    }
    // Any other exception, or a kind not listed, falls back to the unreadable-files message.
    return BrivelL10n::tr(QStringLiteral("project.error.unreadable"));
}

}  // namespace brivel
