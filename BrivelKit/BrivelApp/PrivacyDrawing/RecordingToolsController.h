#pragma once
// The drawing tools of one screen recording: the store the screen recorder
// reads, the active tool, and the hot keys Ctrl+Alt+D (tools on with the last
// tool, or off) and Ctrl+Alt+S (stop) that live from beginSession() to
// endSession(). Main thread.

#include "RecordingTool.h"
#include "RecordingToolColor.h"
#include "RecordingToolsHotKey.h"
#include "RecordingToolsStore.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace brivel {

class RecordingToolsController : public QObject {
    Q_OBJECT
public:
    static constexpr KeyChord toolsChord{0x64, KeyChord::control | KeyChord::alt};  // Ctrl+Alt+D
    static constexpr KeyChord stopChord{0x73, KeyChord::control | KeyChord::alt};   // Ctrl+Alt+S

    // `hotKeys` empty: the X display's.
    explicit RecordingToolsController(std::unique_ptr<RecordingToolsHotKey> hotKeys = nullptr, QObject* parent = nullptr);

    const std::shared_ptr<RecordingToolsStore>& store() const { return toolsStore; }
    std::optional<RecordingTool> activeTool() const { return active; }
    RecordingTool lastTool() const { return last; }
    int itemCount() const { return toolsStore->permanentCount(); }
    int elementCount() const { return elements; }
    void setElementCount(int count);
    bool isSessionActive() const { return sessionActive; }
    QString notice() const { return noticeText; }
    RecordingToolsHotKey& hotKeyRegistry() { return *hotKeys; }

    // Hooks: `onStop` from the stop chord; the others wired by the recorder at every start.
    std::function<void()> onStop;
    std::function<void(std::set<std::uint32_t>)> onWindowsChanged;
    std::function<void(Point, std::function<void(std::optional<Rect>)>)> probeElement;
    std::function<void(Point)> toggleElement;
    std::function<void()> clearElements;

    void activate(RecordingTool tool);
    // No tool selected: the mark in progress is finished. Nothing when no tool is active.
    void deactivate();

    // Registers both hot keys; answers the ones the display refused (they do not fire).
    std::vector<KeyGrabError> beginSession();
    // Unregisters every hot key, clears the active tool and the marks.
    void endSession();

    void showNotice(const QString& text);
    void updateToolbar() { emit changed(); }

signals:
    void changed();

private:
    std::unique_ptr<RecordingToolsHotKey> hotKeys;
    std::shared_ptr<RecordingToolsStore> toolsStore = std::make_shared<RecordingToolsStore>();
    std::optional<RecordingTool> active;
    RecordingTool last = RecordingTool::pen;
    int elements = 0;
    bool sessionActive = false;
    QString noticeText;
};

}  // namespace brivel
