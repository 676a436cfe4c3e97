#pragma once
// The editor's preview: the picture the player composed at the playhead (background,
// screen with its padding, corners and zoom, camera bubble, cursor and ripples, made
// with the exporter's own compositor) with the caption of the moment burnt in by the
// exporter's caption renderer, so the preview shows what the export will write.
//
// The picture is letterboxed into the item at the recording's aspect (the canvas).
// Over it the canvas takes two inputs: dragging the camera bubble (overlay layout
// only) moves it in the edit, and a click while zoom creation is on places a zoom at
// the clicked point (percent of the canvas).
//
// It paints nothing itself: the picture the workers made at the canvas's size is handed
// to the scene graph as a texture as it is (no copy; uploaded by the render thread), and
// only the four small rounded corners are drawn anew for each picture. A picture of
// another size (just after a resize) is scaled by the scene graph until the workers
// catch up.
//
// GUI thread only (the scene graph reads it while the GUI thread waits for it).

#include "EditorViewModel.h"
#include "PlayerController.h"
#include "TranscriptionViewModel.h"

#include "EditModel/CaptionCue.h"
#include "RenderEngine/CaptionRenderer.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brivel {

class PreviewCanvas : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::EditorViewModel* editor READ editor WRITE setEditor NOTIFY inputsChanged)
    Q_PROPERTY(brivel::PlayerController* player READ player WRITE setPlayer NOTIFY inputsChanged)
    Q_PROPERTY(brivel::TranscriptionViewModel* transcription READ transcription WRITE setTranscription NOTIFY inputsChanged)
    Q_PROPERTY(bool isExporting READ isExporting WRITE setExporting NOTIFY inputsChanged)
    Q_PROPERTY(QRectF canvasRect READ canvasRect NOTIFY geometryChangedForQml)
    Q_PROPERTY(QRectF bubbleRect READ bubbleRect NOTIFY pictureChanged)
    Q_PROPERTY(bool bubbleDraggable READ bubbleDraggable NOTIFY pictureChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY inputsChanged)

public:
    explicit PreviewCanvas(QQuickItem* parent = nullptr);

    EditorViewModel* editor() const { return editorModel; }
    void setEditor(EditorViewModel* model);
    PlayerController* player() const { return playerController; }
    void setPlayer(PlayerController* controller);
    TranscriptionViewModel* transcription() const { return transcriber; }
    void setTranscription(TranscriptionViewModel* model);
    bool isExporting() const { return exporting; }
    void setExporting(bool value);
    // The picture is clipped to the canvas rounded by this much.
    double cornerRadius() const { return radius; }
    void setCornerRadius(double value);

    // The recording's frame letterboxed into an area: the whole area when a size is unknown.
    static QRectF outputFrame(int manifestWidth, int manifestHeight, QSizeF area);
    QRectF canvasRect() const;
    // Where the camera bubble is on show, in item coordinates; empty when it is hidden now.
    QRectF bubbleRect() const;
    bool bubbleDraggable() const;
    bool hasPicture() const { return playerController && !playerController->currentFrame().isNull(); }

    // The picture as painted into the canvas, at the player's resolution (captions included).
    QImage composedFrame() const;
    // The picture the canvas shows now: the player's at the canvas's size when made (else its
    // full one), with the caption of the moment. Without a caption it is the player's own.
    const QImage& shownPicture() const { return shown; }

    // A bubble drag: the pointer moved by (dx, dy) item points since the drag began.
    Q_INVOKABLE void dragBubble(double dx, double dy);
    Q_INVOKABLE void endBubbleDrag();
    // A click at item point (x, y): places a zoom there while zoom creation is on.
    Q_INVOKABLE void tap(double x, double y);

signals:
    void inputsChanged();
    void pictureChanged();
    void geometryChangedForQml();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    // A new window or pixel ratio changes the size pictures are made at.
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    void rewire();
    void refresh();
    // The canvas in device pixels: the size the player makes the shown pictures at.
    QSize displaySize() const;
    void updateDisplaySize();
    std::optional<CaptionCue> captionCue() const;
    // `frame` with the caption of the moment burnt in, when there is one.
    QImage withCaption(QImage frame) const;
    // The picture to show now, chosen and captioned (GUI thread).
    QImage pictureToShow() const;
    double playheadSource() const;

    QPointer<EditorViewModel> editorModel;
    QPointer<PlayerController> playerController;
    QPointer<TranscriptionViewModel> transcriber;
    bool exporting = false;
    double radius = 0;
    std::optional<QPointF> dragStartPercent;
    std::vector<QMetaObject::Connection> connections;
    QImage shown;  // what the scene graph is handed
    bool firstPictureInFrame = false;  // render thread, or the GUI thread while it waits on it

    // The caption box of the last cue, at the last frame size.
    mutable std::string captionKey;
    mutable QSize captionSize;
    mutable CaptionImage caption;
    // The last captioned picture, and the picture and caption it was made from.
    mutable QImage captioned;
    mutable qint64 captionedFrom = 0;
    mutable std::string captionedCue;
};

}  // namespace brivel
