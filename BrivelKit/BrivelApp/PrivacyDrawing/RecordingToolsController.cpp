#include "RecordingToolsController.h"

#include <QPointer>

namespace brivel {

RecordingToolsController::RecordingToolsController(std::unique_ptr<RecordingToolsHotKey> hotKeys, QObject* parent)
    : QObject(parent), hotKeys(hotKeys ? std::move(hotKeys) : std::make_unique<RecordingToolsHotKey>()) {}

void RecordingToolsController::setElementCount(int count) {
    elements = count;
    emit changed();
}

void RecordingToolsController::activate(RecordingTool tool) {
    active = tool;
    last = tool;
    emit changed();
}

void RecordingToolsController::deactivate() {
    if (!active) return;
    toolsStore->finish();
    active.reset();
    emit changed();
}

std::vector<KeyGrabError> RecordingToolsController::beginSession() {
    sessionActive = true;
    std::vector<KeyGrabError> refused;
    QPointer<RecordingToolsController> self(this);
    const auto tools = hotKeys->registerKey({toolsChord, [self] {
                                                 if (!self) return;
                                                 if (self->active)
                                                     self->deactivate();
                                                 else
                                                     self->activate(self->last);
                                             }});
    if (!tools.ok()) refused.push_back(*tools.error);
    const auto stop = hotKeys->registerKey({stopChord, [self] {
                                                if (self && self->onStop) self->onStop();
                                            }});
    if (!stop.ok()) refused.push_back(*stop.error);
    emit changed();
    return refused;
}

void RecordingToolsController::endSession() {
    hotKeys->unregisterAll();
    sessionActive = false;
    noticeText.clear();
    active.reset();
    toolsStore->removeAll();
    emit changed();
}

void RecordingToolsController::showNotice(const QString& text) {
    noticeText = text;
    emit changed();
}

}  // namespace brivel
