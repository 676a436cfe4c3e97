#pragma once
// The privacy lane: one row per privacy region (as the preview shows them, with the
// region being dragged in place of its stored one), its span on the edited timeline as
// a bar. A tap pauses, selects the region and seeks to its start. Dragging the bar or
// either end publishes a draft of the region (no edit yet) and moves the playhead to
// the edge being changed; the end of the drag commits the draft as one edit. Every
// change is worked out from the region as it was when the drag began.
//
// GUI thread only; the timeline must outlive it.

#include "EditModel/PrivacyEditingMath.h"
#include "EditModel/PrivacyRegion.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brivel {

class TimelineViewModel;

class PrivacyLaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of the timeline")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    static constexpr double rowHeight = 28;
    static constexpr double minimumBarWidth = 30;
    static constexpr double labelThreshold = 48;

    enum class Drag { move, start, end };
    Q_ENUM(Drag)

    explicit PrivacyLaneModel(TimelineViewModel& timeline);
    ~PrivacyLaneModel() override;

    // One map per region: id, number, hasBar, x, width (drawn), selected, label (empty when narrow).
    QVariantList rows() const;

    Q_INVOKABLE void tap(const QString& id);
    Q_INVOKABLE void dragChanged(const QString& id, Drag drag, double translationX);
    Q_INVOKABLE void dragEnded();
    // Commits a drag left unfinished (the lane went away while dragging).
    Q_INVOKABLE void finishPendingDrag();

signals:
    void changed();

private:
    double minimumLength() const;

    TimelineViewModel& timeline;
    std::optional<PrivacyRegion> original;
};

}  // namespace brivel
