/*
 * Forwards the video section's two slider values to the editor and reads them back from its state.
 * Each editor stateChanged is re-emitted as changed, so padding, cornerRadius and their
 * whole-number texts are re-read; with no editor they read 0.
 */
#include "VideoSectionModel.h"

#include "InspectorText.h"

namespace brivel {

VideoSectionModel::VideoSectionModel(QObject* parent) : QObject(parent) {}

void VideoSectionModel::setEditor(EditorViewModel* editor) {
    if (editor == model) return;
    // Cuts every link from the old editor to this model before taking the new one.
    if (model) disconnect(model, nullptr, this, nullptr);
    model = editor;
    if (model) connect(model, &EditorViewModel::stateChanged, this, &VideoSectionModel::changed);
    emit editorChanged();
    emit changed();
}

QString VideoSectionModel::paddingText() const { return InspectorText::wholeNumber(padding()); }
QString VideoSectionModel::cornerRadiusText() const { return InspectorText::wholeNumber(cornerRadius()); }

void VideoSectionModel::setPadding(double value) {
    if (model) model->setPadding(value);
}

void VideoSectionModel::setCornerRadius(double value) {
    if (model) model->setRadius(value);
}

}  // namespace brivel
