#pragma once
// Draws the self preview's latest picture, filling the item with its aspect
// ratio kept (cropped, not letter-boxed). As a backdrop it draws the picture
// softly blurred, enlarged by 1.12 and darkened.

#include "SelfPreviewController.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace brivel {

class SelfPreviewImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::SelfPreviewController* preview READ preview WRITE setPreview NOTIFY previewChanged)
    Q_PROPERTY(bool backdrop READ backdrop WRITE setBackdrop NOTIFY backdropChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit SelfPreviewImage(QQuickItem* parent = nullptr);

    SelfPreviewController* preview() const { return source; }
    void setPreview(SelfPreviewController* preview);
    bool backdrop() const { return asBackdrop; }
    void setBackdrop(bool value);
    qreal radius() const { return cornerRadius; }
    void setRadius(qreal value);

    void paint(QPainter* painter) override;

signals:
    void previewChanged();
    void backdropChanged();
    void radiusChanged();

private:
    QPointer<SelfPreviewController> source;
    QMetaObject::Connection frames;
    bool asBackdrop = false;
    qreal cornerRadius = 0;  // the picture is clipped to this rounded rectangle
};

}  // namespace brivel
