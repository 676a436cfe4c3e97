#pragma once
// The video frame section: the padding around the screen video on the canvas and the radius of
// its corners, each slider value committed through the editor as one undo step. Values are taken
// as the sliders give them; the texts show whole numbers.
//
// Made anew each time the section is shown; GUI thread only; the editor must outlive it.

#include "BrivelApp/Editor/EditorViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brivel {

class VideoSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::EditorViewModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(double padding READ padding NOTIFY changed)
    Q_PROPERTY(QString paddingText READ paddingText NOTIFY changed)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY changed)
    Q_PROPERTY(QString cornerRadiusText READ cornerRadiusText NOTIFY changed)

public:
    explicit VideoSectionModel(QObject* parent = nullptr);

    EditorViewModel* editor() const { return model.data(); }
    void setEditor(EditorViewModel* editor);

    double padding() const { return model ? model->state().videoPadding : 0; }
    QString paddingText() const;
    double cornerRadius() const { return model ? model->state().videoBorderRadius : 0; }
    QString cornerRadiusText() const;

    Q_INVOKABLE void setPadding(double padding);
    Q_INVOKABLE void setCornerRadius(double radius);

signals:
    void editorChanged();
    void changed();

private:
    QPointer<EditorViewModel> model;
};

}  // namespace brivel
