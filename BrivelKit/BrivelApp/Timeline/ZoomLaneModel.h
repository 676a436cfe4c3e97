#pragma once
// The zoom lane: one amber badge per zoom region where it plays on the edited
// timeline. A click selects a badge (shared with the zoom inspector); dragging its
// body moves it, dragging an end resizes it, each change worked out from the region as
// it was when the drag began and sent through EditorViewModel::updateZoomRegion (a
// refused one shows the refusal toast and leaves the last accepted place). On empty
// lane a press scrubs the playhead; once it travels 4 pt it becomes a rubber band that
// asks for a new region when released.
//
// GUI thread only; the timeline must outlive it.

#include "EditModel/ZoomRegion.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brivel {

class TimelineViewModel;

class ZoomLaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of the timeline")
    Q_PROPERTY(QVariantList badges READ badges NOTIFY changed)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY changed)
    Q_PROPERTY(double rubberBandX READ rubberBandX NOTIFY changed)
    Q_PROPERTY(double rubberBandWidth READ rubberBandWidth NOTIFY changed)

public:
    static constexpr double badgeHeight = 22;
    static constexpr double segmentGapInset = 1;
    static constexpr double durationLabelMinWidth = 24;
    static constexpr double createMinDragPx = 4;
    static constexpr double minimumLength = 0.5;

    enum class Part { body, leading, trailing };
    Q_ENUM(Part)

    explicit ZoomLaneModel(TimelineViewModel& timeline);

    // One map per badge: id, x, width (drawn), selected, label (empty when too narrow).
    QVariantList badges() const;
    bool isCreating() const { return creating; }
    double rubberBandX() const;
    double rubberBandWidth() const;

    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void regionDragChanged(const QString& id, Part part, double startX, double currentX);
    Q_INVOKABLE void regionDragEnded();
    Q_INVOKABLE void laneDragChanged(double startX, double currentX);
    Q_INVOKABLE void laneDragEnded(double startX, double endX);

signals:
    void changed();

private:
    double delta(double startX, double currentX) const;

    TimelineViewModel& timeline;
    std::optional<ZoomRegion> dragStartRegion;
    bool wasPlayingBeforeScrub = false;
    bool scrubbing = false;
    bool creating = false;
    std::optional<double> createStart;
    std::optional<double> createCurrent;
};

}  // namespace brivel
