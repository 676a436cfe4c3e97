#pragma once
// What the camera bubble's panel draws where: the window that hosts it (CameraBubbleWindowsLive)
// sets the places, the panel binds to them, and the panel says how wide the pill it holds wants
// to be. Main thread.

#include "RecordingPillModel.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace brivel {

class CameraBubblePanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The bubble's window makes its panel's state.")
    Q_PROPERTY(QRectF picture READ picture NOTIFY placesChanged)
    Q_PROPERTY(QRectF pillSlot READ pillSlot NOTIFY placesChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY placesChanged)
    Q_PROPERTY(brivel::RecordingPillModel* pill READ pill NOTIFY pillChanged)
    // Set by the panel: the width its pill takes, once laid out (0: no pill).
    Q_PROPERTY(double pillFittingWidth READ pillFittingWidth WRITE setPillFittingWidth NOTIFY pillFittingWidthChanged)

public:
    using QObject::QObject;

    QRectF picture() const { return pictureRect; }
    QRectF pillSlot() const { return pillRect; }
    double cornerRadius() const { return radius; }
    RecordingPillModel* pill() const { return pillModel.data(); }
    double pillFittingWidth() const { return fittingWidth; }

    void place(const QRectF& picture, const QRectF& pillSlot, double cornerRadius) {
        if (picture == pictureRect && pillSlot == pillRect && cornerRadius == radius) return;
        pictureRect = picture;
        pillRect = pillSlot;
        radius = cornerRadius;
        emit placesChanged();
    }
    void setPill(RecordingPillModel* pill) {
        if (pill == pillModel) return;
        pillModel = pill;
        emit pillChanged();
    }
    void setPillFittingWidth(double width) {
        if (width == fittingWidth) return;
        fittingWidth = width;
        emit pillFittingWidthChanged();
    }

signals:
    void placesChanged();
    void pillChanged();
    void pillFittingWidthChanged();

private:
    QRectF pictureRect{0, 0, 180, 180};
    QRectF pillRect;
    double radius = 90;
    QPointer<RecordingPillModel> pillModel;
    double fittingWidth = 0;
};

}  // namespace brivel
