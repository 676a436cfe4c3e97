#pragma once
// QML's `CameraBubbleFrameView`: the camera bubble's live picture, filled aspect-wise into the
// item and clipped to a rounded rectangle (a circle when the radius is half the side). Before the
// first frame it shows the pill's dark colour.
//     CameraBubbleFrameView { controller: bubble; cornerRadius: 90 }

#include "CameraPreviewWindowController.h"

#include <QPointer>
#include <QQuickPaintedItem>

namespace brivel {

class CameraBubbleFrameView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::CameraPreviewWindowController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
public:
    explicit CameraBubbleFrameView(QQuickItem* parent = nullptr);

    CameraPreviewWindowController* controller() const { return source; }
    void setController(CameraPreviewWindowController* controller);
    qreal cornerRadius() const { return radius; }
    void setCornerRadius(qreal value);

    void paint(QPainter* painter) override;

signals:
    void controllerChanged();
    void cornerRadiusChanged();

private:
    QPointer<CameraPreviewWindowController> source;
    QMetaObject::Connection frameConnection;
    qreal radius = 0;
};

}  // namespace brivel
