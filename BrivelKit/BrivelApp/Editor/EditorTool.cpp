/*
 * Maps each EditorTool to its raw string, localization key and image name through one table. A
 * tool's integer value indexes its row in that table. The full list, parsing by raw string and the
 * per-project filter all walk the same table, so a tool added there appears in all of them.
 */
#include "EditorTool.h"

namespace brivel {

namespace {

struct ToolInfo {
    EditorTool tool;
    const char* raw;
    const char* titleKey;
    const char* image;
};

// Keep one row per enumerator, in declaration order. info() indexes by the enumerator's integer
// value, so privacy (6) reads the seventh row.
constexpr ToolInfo tools[] = {
    {EditorTool::cut, "cut", "editor.tool.cut", "scissors"},
    {EditorTool::layout, "layout", "editor.tool.layout", "rectangle.on.rectangle"},
    {EditorTool::zoom, "zoom", "editor.tool.zoom", "plus.magnifyingglass"},
    {EditorTool::style, "style", "editor.tool.style", "person.crop.square"},
    {EditorTool::cursor, "cursor", "editor.tool.cursor", "cursorarrow"},
    {EditorTool::audio, "audio", "editor.tool.audio", "waveform"},
    {EditorTool::privacy, "privacy", "privacy.title", "eye.slash"},
};

const ToolInfo& info(EditorTool tool) { return tools[static_cast<int>(tool)]; }

}  // namespace

const std::vector<EditorTool>& EditorTools::allCases() {
    static const std::vector<EditorTool> all = [] {
        std::vector<EditorTool> list;
        for (const ToolInfo& t : tools) list.push_back(t.tool);
        return list;
    }();
    return all;
}

QString EditorTools::rawValue(EditorTool tool) { return QString::fromLatin1(info(tool).raw); }

// Linear scan over seven rows; the first raw string that matches wins.
std::optional<EditorTool> EditorTools::fromRawValue(const QString& text) {
    for (const ToolInfo& t : tools)
        if (text == QLatin1String(t.raw)) return t.tool;
    return std::nullopt;
}

QString EditorTools::titleKey(EditorTool tool) { return QString::fromLatin1(info(tool).titleKey); }

QString EditorTools::systemImage(EditorTool tool) { return QString::fromLatin1(info(tool).image); }

// The order of allCases is kept. For example, with no camera and no microphone the result is cut,
// layout, zoom, cursor, privacy.
std::vector<EditorTool> EditorTools::available(bool hasCamera, bool hasCursor, bool hasMic) {
    std::vector<EditorTool> offered;
    for (EditorTool tool : allCases()) {
        if (tool == EditorTool::style && !hasCamera) continue;
        if (tool == EditorTool::cursor && !hasCursor) continue;
        if (tool == EditorTool::audio && !hasMic) continue;
        offered.push_back(tool);
    }
    return offered;
}

}  // namespace brivel
