#pragma once
// QML's `WordChips`: the transcript's words as chips along the edited timeline, painted in one
// item for the part in view, so that an edit that moves every word (a trim) repaints what is
// seen instead of moving thousands of items. A chip is a light box over its word's share of the
// lane, a point short of it on each side, with the word in it when there is room.
//
// One chip at a time is the current one, for the keyboard and the accessibility bus: the item
// names it, steps through the chips and seeks to the current one. A click seeks to the chip under
// the pointer. While hidden, the item asks for nothing.

#include "TimelineLaneItem.h"

#include <cstdint>
#include <limits>

namespace brivel {

class WordTokenLaneItem : public TimelineLaneItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(WordChips)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)
    Q_PROPERTY(QString currentText READ currentText NOTIFY currentChanged)
    // The current chip's box in the track content's x.
    Q_PROPERTY(double currentContentX READ currentContentX NOTIFY currentChanged)
    Q_PROPERTY(double currentWidth READ currentWidth NOTIFY currentChanged)

public:
    explicit WordTokenLaneItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    // A chip's box as drawn from its share: a point narrower on each side, at least a point wide.
    static double drawnWidth(double shareWidth);

    int currentIndex() const { return current; }
    QString currentText() const;
    double currentContentX() const;
    double currentWidth() const;

    // Moves the current chip by `delta` (starting at the playhead when there is none).
    Q_INVOKABLE void step(int delta);
    // Makes the chip at the playhead (or the first after it) the current one, if there is none.
    Q_INVOKABLE void startAtPlayhead();
    // Puts the playhead at the middle of the current chip's share.
    Q_INVOKABLE void seekCurrent();
    // A click at the item's x: the chip there becomes current and is sought to. False for no chip.
    Q_INVOKABLE bool seekAt(double x);

signals:
    void currentChanged();

protected:
    void follow(TimelineViewModel& timeline) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void updatePolish() override;

private:
    // Brings the chips up to date when shown: repaints when they changed.
    void refresh();
    void setCurrent(int index);

    std::uint64_t shownRevision = std::numeric_limits<std::uint64_t>::max();
    int current = -1;
};

}  // namespace brivel
