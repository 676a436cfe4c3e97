/*
 * Shapes the controller's state into the rows the menu's QML reads. rows() builds six rows in a
 * fixed order; hideRows() takes the first (blur) and drawRows() the other five. Both go through
 * toVariant() into maps keyed by the names QML binds to. The controller's changed signal is
 * forwarded as the model's own, so every property re-reads together; open() emits it too after
 * storing the element count. The controller is held by a QPointer, so once it is gone each use
 * falls back to zero counts or does nothing.
 */
#include "RecordingToolsMenuModel.h"

#include "RecordingToolInfo.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QVariantMap>

namespace brivel {

RecordingToolsMenuModel::RecordingToolsMenuModel(RecordingToolsController& controller, QObject* parent)
    : QObject(parent), controller(&controller) {
    connect(&controller, &RecordingToolsController::changed, this, &RecordingToolsMenuModel::changed);
}

void RecordingToolsMenuModel::open(int elementCount) {
    elements = elementCount;
    emit changed();
}

std::vector<RecordingToolsMenuModel::Row> RecordingToolsMenuModel::rows() const {
    // Without a controller no tool is active, so no row is selected.
    const std::optional<RecordingTool> active = controller ? controller->activeTool() : std::nullopt;
    const auto row = [&](RecordingTool tool, QString subtitleKey, int count) {
        const RecordingToolInfo& info = RecordingToolInfo::of(tool);
        return Row{tool,   info.symbol, info.titleKey, std::move(subtitleKey),
                   count >= 1 ? QString::number(count) : info.letter, active == tool};
    };
    // The blur count adds the elements stored by open() to the controller's blur areas: 2 areas
    // and 1 element show "3", while 0 shows the tool's letter. The other rows pass 0 and always
    // show their letter.
    const int blurCount = (controller ? controller->blurAreaCount() : 0) + elements;
    return {row(RecordingTool::blurArea, BrivelL10n::key("tools.blurArea.hint"), blurCount),
            row(RecordingTool::pen, {}, 0),
            row(RecordingTool::marker, {}, 0),
            row(RecordingTool::arrow, {}, 0),
            row(RecordingTool::rectangle, {}, 0),
            row(RecordingTool::laser, BrivelL10n::key("tools.laser.hint"), 0)};
}

// Undo and Clear appear once the controller holds any item or any element was picked: 0 items with
// 1 element still shows them.
bool RecordingToolsMenuModel::showsFooter() const { return (controller ? controller->itemCount() : 0) + elements >= 1; }

QVariantList RecordingToolsMenuModel::toVariant(const std::vector<Row>& rows) {
    QVariantList list;
    for (const Row& r : rows) {
        // toolIndex is the enum's integer value; select() turns it back into a tool by position in
        // allRecordingTools.
        list.append(QVariantMap{{QStringLiteral("toolIndex"), static_cast<int>(r.tool)},
                                {QStringLiteral("symbol"), r.symbol},
                                {QStringLiteral("titleKey"), r.titleKey},
                                {QStringLiteral("subtitleKey"), r.subtitleKey},
                                {QStringLiteral("trailing"), r.trailing},
                                {QStringLiteral("selected"), r.selected}});
    }
    return list;
}

QVariantList RecordingToolsMenuModel::hideRows() const {
    std::vector<Row> all = rows();
    // rows() always returns six entries, so resize(1) keeps only the blur row.
    all.resize(1);
    return toVariant(all);
}

QVariantList RecordingToolsMenuModel::drawRows() const {
    const std::vector<Row> all = rows();
    // Everything after the blur row, which is the five drawing tools.
    return toVariant({all.begin() + 1, all.end()});
}

void RecordingToolsMenuModel::select(int toolIndex) {
    // Indices outside allRecordingTools, such as -1, are ignored and no signal is emitted.
    if (toolIndex < 0 || toolIndex >= static_cast<int>(allRecordingTools.size())) return;
    emit toolSelected(allRecordingTools[static_cast<std::size_t>(toolIndex)]);
}

void RecordingToolsMenuModel::undo() {
    if (controller) controller->undo();
}

void RecordingToolsMenuModel::clear() {
    if (controller) controller->clear();
}

void RecordingToolsMenuModel::dismiss() {
    emit dismissRequested();
}

}  // namespace brivel
