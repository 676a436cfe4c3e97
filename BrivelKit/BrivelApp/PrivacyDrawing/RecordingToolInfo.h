#pragma once
// How the toolbar, the tools menu and the overlays present each drawing tool: its symbol, the
// key of its title and the letter that switches to it on an overlay.

#include "RecordingTool.h"

#include <QString>

#include <optional>

namespace brivel {

struct RecordingToolInfo {
    QString symbol;
    QString titleKey;
    QString letter;

    static const RecordingToolInfo& of(RecordingTool tool);
    // The tool whose letter this is (either case), none for any other text.
    static std::optional<RecordingTool> forLetter(const QString& letter);
};

}  // namespace brivel
