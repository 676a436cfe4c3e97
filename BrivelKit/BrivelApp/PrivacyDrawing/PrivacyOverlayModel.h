#pragma once
// The layer over the editor's preview picture while the privacy editor is open:
// a rubber band draws a new region (in drawing mode), a click selects a region,
// dragging its body moves it and dragging one of its four corners resizes it.
// It draws outlines, numbers and handles only; playback blurs the regions.
//
// Every change goes through the editor: new regions through addPrivacyRegion,
// a move or resize through the published draft (the edit state is untouched
// until the drag ends, then one undo step), the rest through setPrivacyRegions.
// Coordinates are the overlay's own points, origin top-left; the overlay covers
// the preview's output frame exactly. GUI thread only.

#include "BrivelApp/Editor/EditorViewModel.h"
#include "BrivelApp/Editor/PlayerController.h"

#include "EditModel/Geometry.h"
#include "EditModel/PrivacyRegion.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brivel {

class PrivacyOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::EditorViewModel* editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(brivel::PlayerController* player READ player WRITE setPlayer NOTIFY editorChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY changed)
    Q_PROPERTY(QRectF videoRect READ videoRectForQml NOTIFY changed)
    Q_PROPERTY(QVariantList regions READ regions NOTIFY changed)
    Q_PROPERTY(int regionCount READ regionCount NOTIFY changed)
    Q_PROPERTY(QVariantList handles READ handles NOTIFY changed)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY changed)
    Q_PROPERTY(bool hasRubberBand READ hasRubberBand NOTIFY changed)
    Q_PROPERTY(QRectF rubberBand READ rubberBandForQml NOTIFY changed)

public:
    static constexpr double minimumFraction = 0.01;  // the smallest region a resize leaves
    static constexpr double minimumBand = 4;         // points a rubber band needs each way

    explicit PrivacyOverlayModel(QObject* parent = nullptr);
    ~PrivacyOverlayModel() override;

    EditorViewModel* editor() const { return model.data(); }
    void setEditor(EditorViewModel* editor);
    PlayerController* player() const { return playback.data(); }
    void setPlayer(PlayerController* player);
    double width() const { return overlayWidth; }
    void setWidth(double width);
    double height() const { return overlayHeight; }
    void setHeight(double height);

    // Where the screen video and the whole recorded image lie in the overlay now.
    Rect videoRect() const;
    Rect imageRect() const;
    // One map per region shown at the playhead, in list order: id, number (its place in
    // the whole list, from 1), x, y, width, height (the visible part), selected, and
    // handles (the selected region's corners inside the video: corner, x, y).
    QVariantList regions() const;
    // How many regions show at the playhead. The overlay makes one item per region from this
    // count alone, so that an item being dragged lives on while the regions move under it.
    int regionCount() const { return static_cast<int>(regions().size()); }
    // The selected region's four handles (id, corner, x, y, shown: inside the video), none
    // while drawing; as for regionCount, the overlay makes its handle items from their number.
    QVariantList handles() const;
    bool isCreating() const { return model && model->isCreatingPrivacy(); }
    bool hasRubberBand() const { return band.has_value(); }

    // A drawing drag from (x0, y0) now at (x1, y1); `finished` when the button is released.
    Q_INVOKABLE void drawBand(double x0, double y0, double x1, double y1, bool finished);
    // A click on a region's body.
    Q_INVOKABLE void selectRegion(const QString& id);
    // A move (corner -1) or resize (corners 0 top-left, 1 top-right, 2 bottom-left,
    // 3 bottom-right) drag of the region, by the total translation since it began.
    Q_INVOKABLE void dragRegion(const QString& id, int corner, double dx, double dy);
    Q_INVOKABLE void endDrag();
    // The overlay goes away: a draft left behind is committed.
    Q_INVOKABLE void commitDraft();

    // The rubber band of a drag: spanned by the two points, clipped to the video and the image.
    static Rect selection(Point start, Point now, const Rect& videoRect, const Rect& imageRect);
    // `original` moved (corner -1) or resized by (dx, dy) in fractions of the image.
    static PrivacyRegion dragged(const PrivacyRegion& original, int corner, double dx, double dy);

signals:
    void editorChanged();
    void changed();

private:
    QRectF videoRectForQml() const;
    QRectF rubberBandForQml() const;
    double playheadSource() const;

    QPointer<EditorViewModel> model;
    QPointer<PlayerController> playback;
    double overlayWidth = 0;
    double overlayHeight = 0;
    std::optional<Rect> band;                // the rubber band being drawn
    std::optional<PrivacyRegion> original;   // the region as the current drag found it
};

}  // namespace brivel
