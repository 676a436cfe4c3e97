#pragma once
// The editor's tools, each with the contextual panel it opens, and which of them a
// project offers: style needs a camera, cursor a cursor track, audio a microphone.

#include <QString>

#include <optional>
#include <vector>

namespace brivel {

enum class EditorTool { cut, layout, zoom, style, cursor, audio, privacy };

struct EditorTools {
    static const std::vector<EditorTool>& allCases();
    // "cut", "layout", ... (also the tool's identity).
    static QString rawValue(EditorTool tool);
    // Exact match only ("Privacy" is none).
    static std::optional<EditorTool> fromRawValue(const QString& text);
    // The localization key of the title ("editor.tool.cut", ..., "privacy.title").
    static QString titleKey(EditorTool tool);
    static QString systemImage(EditorTool tool);
    // All tools in their order, without style, cursor and audio where the project lacks them.
    static std::vector<EditorTool> available(bool hasCamera, bool hasCursor, bool hasMic);
};

}  // namespace brivel
