/*
 * Draws the timeline model's word chips in one painted item and keeps a current-chip index for the
 * keyboard and accessibility. Drawing follows the model's chip revision: layout changes, a new
 * timeline and becoming visible all lead to refresh. refresh repaints and clamps the index only
 * when the revision moved, and only while the item is visible in a window. Stepping, seeking and
 * clicks move the index through setCurrent and ask the model to seek to the chip's seek time.
 */
#include "WordTokenLaneItem.h"

#include "BrivelApp/InterfaceKit/InterfaceFonts.h"
#include "BrivelApp/InterfaceKit/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace brivel {

namespace {

constexpr double boxTop = 2;
constexpr double boxHeight = 16;
constexpr double radius = 4;
constexpr double textInset = 3;

}  // namespace

WordTokenLaneItem::WordTokenLaneItem(QQuickItem* parent) : TimelineLaneItem(parent) {
    // A scroll emits currentChanged, so bindings on the current chip's properties read them again.
    connect(this, &TimelineLaneItem::viewportXChanged, this, &WordTokenLaneItem::currentChanged);
    connect(this, &TimelineLaneItem::timelineChanged, this, [this] {
        // The maximum revision stands for nothing shown, so the new timeline is always repainted
        // even if its revision matches the old one's.
        shownRevision = std::numeric_limits<std::uint64_t>::max();
        refresh();
    });
}

// A 10 pt share draws 8 pt; a 2 pt share or less draws 1 pt.
double WordTokenLaneItem::drawnWidth(double shareWidth) { return std::max(1.0, shareWidth - 2); }

void WordTokenLaneItem::follow(TimelineViewModel& timeline) {
    // Every published edit comes as a layout change; most leave the words where they are.
    connections << connect(&timeline, &TimelineViewModel::layoutChanged, this, [this] { refresh(); });
}

// Shown again: the words are worked out before the next frame, not at once. An item also turns
// "visible" when a page being torn down takes its parent away, while the page's models may be
// half gone; a polish is asked only of an item in a window, and never runs once it has left it.
void WordTokenLaneItem::itemChange(ItemChange change, const ItemChangeData& data) {
    TimelineLaneItem::itemChange(change, data);
    if (change == ItemVisibleHasChanged && data.boolValue) polish();
}

void WordTokenLaneItem::updatePolish() { refresh(); }

void WordTokenLaneItem::refresh() {
    // When hidden or outside a window, shownRevision stays as it was, so a newer revision is still
    // picked up once the item is shown and polished.
    if (!model || !isVisible() || !window()) return;
    const std::uint64_t revision = model->wordChipsRevision();
    if (revision == shownRevision) return;
    shownRevision = revision;
    const int count = static_cast<int>(model->wordChips().size());
    // The index is clamped to the new chips: current 7 with 5 chips becomes 4, no chips gives -1,
    // and -1 stays -1.
    current = count == 0 ? -1 : std::min(current, count - 1);
    update();
    // Emitted even when the index is unchanged, since that chip's text or box may have changed.
    emit currentChanged();
}

void WordTokenLaneItem::paint(QPainter* painter) {
    if (!model) return;
    const auto& chips = model->wordChips();
    QFont font(InterfaceFonts::interfaceFamily());
    font.setPixelSize(9);
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    const QColor fill = Theme::Light::surface();
    const QColor line = Theme::Light::line();
    const QColor ink = Theme::Light::textPrimary();
    const double right = width();
    for (const WordTokenPlan::Chip& chip : chips) {
        const double w = drawnWidth(chip.width);
        // The box is centred in its share, then shifted into item x: a share at 100 and 10 wide
        // draws 8 wide at 101 minus offset.
        const double x = chip.x + chip.width / 2 - w / 2 - offset;
        if (x + w < 0 || x > right) continue;
        const QRectF box(x, boxTop, w, boxHeight);
        if (w < 3) {  // too narrow for corners and a border: a sliver of the border's colour
            painter->fillRect(box, line);
            continue;
        }
        // The corner radius is at most half the width, so the corners fit a narrow box.
        const double r = std::min(radius, w / 2);
        painter->setPen(QPen(line, 1));
        painter->setBrush(fill);
        // Inset by half a point, so the 1 pt pen lies inside the box.
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        const double room = w - 2 * textInset;
        // Less than 4 pt of room: the box is drawn without text.
        if (room < 4) continue;
        const QString text = metrics.elidedText(QString::fromStdString(chip.text), Qt::ElideRight, room);
        // The elided text can be empty when not even the ellipsis fits.
        if (text.isEmpty()) continue;
        painter->setPen(ink);
        painter->drawText(QRectF(x + textInset, boxTop, room, boxHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

QString WordTokenLaneItem::currentText() const {
    if (!model || current < 0) return {};
    const auto& chips = model->wordChips();
    return current < static_cast<int>(chips.size()) ? QString::fromStdString(chips[static_cast<std::size_t>(current)].text)
                                                    : QString();
}

double WordTokenLaneItem::currentContentX() const {
    if (!model || current < 0) return 0;
    const auto& chips = model->wordChips();
    if (current >= static_cast<int>(chips.size())) return 0;
    const WordTokenPlan::Chip& chip = chips[static_cast<std::size_t>(current)];
    // The same box x as paint uses, but without the scroll offset: track content x.
    return chip.x + chip.width / 2 - drawnWidth(chip.width) / 2;
}

double WordTokenLaneItem::currentWidth() const {
    if (!model || current < 0) return 0;
    const auto& chips = model->wordChips();
    return current < static_cast<int>(chips.size()) ? drawnWidth(chips[static_cast<std::size_t>(current)].width) : 0;
}

void WordTokenLaneItem::setCurrent(int index) {
    if (index == current) return;
    current = index;
    emit currentChanged();
}

void WordTokenLaneItem::startAtPlayhead() {
    // Only picks a chip when none is current.
    if (!model || current >= 0) return;
    const auto& chips = model->wordChips();
    if (chips.empty()) return;
    const double playhead = model->playheadX();
    // The chip under the playhead wins; otherwise the first chip starting at or after it, or the
    // last chip when the playhead is past them all.
    const int at = model->wordChipAt(playhead);
    if (at >= 0) return setCurrent(at);
    const auto next = std::find_if(chips.begin(), chips.end(),
                                   [playhead](const WordTokenPlan::Chip& chip) { return chip.x >= playhead; });
    setCurrent(next == chips.end() ? static_cast<int>(chips.size()) - 1 : static_cast<int>(next - chips.begin()));
}

void WordTokenLaneItem::step(int delta) {
    if (!model) return;
    // With no current chip, the first step only picks the start chip and ignores delta.
    if (current < 0) return startAtPlayhead();
    const int count = static_cast<int>(model->wordChips().size());
    if (count == 0) return;
    // Clamped at both ends: from chip 0, a step of -1 stays at 0 and emits nothing.
    setCurrent(std::clamp(current + delta, 0, count - 1));
}

void WordTokenLaneItem::seekCurrent() {
    if (!model) return;
    // Picks the playhead's chip first when none is current, so there is something to seek to.
    startAtPlayhead();
    const auto& chips = model->wordChips();
    if (current < 0 || current >= static_cast<int>(chips.size())) return;
    model->seekWord(chips[static_cast<std::size_t>(current)].seekEditedTime);
}

bool WordTokenLaneItem::seekAt(double x) {
    if (!model) return false;
    // Item x becomes content x by adding the scroll offset.
    const int at = model->wordChipAt(x + offset);
    if (at < 0) return false;
    setCurrent(at);
    model->seekWord(model->wordChips()[static_cast<std::size_t>(at)].seekEditedTime);
    return true;
}

}  // namespace brivel
