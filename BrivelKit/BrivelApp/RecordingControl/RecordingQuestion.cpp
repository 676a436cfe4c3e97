/*
 * Keeps one yes/no question at a time. ask() stores its kind and handler, QML reads the four keys
 * for that kind, and answer() hands the result to the handler once.
 */
#include "RecordingQuestion.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

#include <utility>

namespace brivel {

void RecordingQuestion::ask(Kind k, std::function<void(bool)> answerHandler) {
    // A replaced question's handler hears false before the new one is stored, so each handler runs
    // once at most.
    if (auto earlier = std::exchange(pending, nullptr)) earlier(false);
    kind = k;
    pending = std::move(answerHandler);
    emit changed();
}

QString RecordingQuestion::questionKey() const {
    return kind == Kind::deleteTake ? BrivelL10n::key("recording.deleteQuestion")
                                    : BrivelL10n::key("recording.restartQuestion");
}

QString RecordingQuestion::messageKey() const {
    return kind == Kind::deleteTake ? BrivelL10n::key("recording.deleteMessage")
                                    : BrivelL10n::key("recording.restartMessage");
}

QString RecordingQuestion::confirmKey() const {
    return kind == Kind::deleteTake ? BrivelL10n::key("library.delete") : BrivelL10n::key("recording.restart");
}

QString RecordingQuestion::keepKey() const {
    return kind == Kind::deleteTake ? BrivelL10n::key("recording.keep") : BrivelL10n::key("settings.cancel");
}

void RecordingQuestion::answer(bool confirmed) {
    // Cleared before answered is emitted and the handler runs, so a repeated answer, or an ask()
    // made from the handler, finds nothing pending.
    auto handler = std::exchange(pending, nullptr);
    emit answered();
    if (handler) handler(confirmed);
}

}  // namespace brivel
