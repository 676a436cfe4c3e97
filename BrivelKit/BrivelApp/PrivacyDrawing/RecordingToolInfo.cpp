/*
 * Maps each drawing tool to a symbol name, a localisation key and an overlay letter, using one
 * static table indexed by the enum's value. It also finds a tool from its letter.
 */
#include "RecordingToolInfo.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

#include <array>

namespace brivel {

const RecordingToolInfo& RecordingToolInfo::of(RecordingTool tool) {
    // Rows must follow the enum's order, because of() indexes by the underlying value.
    static const std::array<RecordingToolInfo, 6> table = {{
        {QStringLiteral("pencil.tip"), BrivelL10n::key("tools.pen"), QStringLiteral("P")},
        {QStringLiteral("highlighter"), BrivelL10n::key("tools.marker"), QStringLiteral("H")},
        {QStringLiteral("arrow.up.right"), BrivelL10n::key("tools.arrow"), QStringLiteral("A")},
        {QStringLiteral("rectangle"), BrivelL10n::key("tools.rectangle"), QStringLiteral("R")},
        {QStringLiteral("cursorarrow.rays"), BrivelL10n::key("tools.laser"), QStringLiteral("L")},
        {QStringLiteral("eye.slash"), BrivelL10n::key("tools.blurArea"), QStringLiteral("B")},
    }};
    return table[static_cast<std::size_t>(tool)];
}

// Scans in toolbar order and returns the first case-insensitive match, so "b" and "B" both give
// blurArea. Empty or multi-letter text matches nothing.
std::optional<RecordingTool> RecordingToolInfo::forLetter(const QString& letter) {
    for (RecordingTool tool : allRecordingTools)
        if (of(tool).letter.compare(letter, Qt::CaseInsensitive) == 0) return tool;
    return std::nullopt;
}

}  // namespace brivel
