#pragma once
// The drawing tools of one screen recording: the store the screen recorder reads, the active
// tool and ink, the overlays over every display and the floating toolbar, and the hot keys
// Ctrl+Alt+D (tools on with the last tool, or off) and Ctrl+Alt+S (stop) that live from
// beginSession() to endSession(); Escape is grabbed while a tool is active.
//
// Overlays exist while a tool is active or the store holds marks (fading lasers included); they
// take the pointer only while a tool is active. The toolbar shows while a tool is active, marks
// or picked elements exist, or a notice is pending (a notice clears itself after 4 s).
//
// The blur tool also hides whole interface elements through the element picker it is made with:
// a click where no blurred area is picks (or unpicks) the element there, the pointer's moves ask
// for the element under it (one look-up at a time, the newest point waiting), Clear forgets the
// picked ones, and the overlays are windows the picker looks through. Without a picker the blur
// tool hides areas only.
//
// Points and rectangles are desktop pixels, origin top-left (the store's space). Main thread;
// the picker's answers, timers and hot-key actions hold the controller weakly.

#include "ElementPrivacyControlling.h"
#include "EditModel/RecordingMode.h"
#include "RecordingTool.h"
#include "RecordingToolColor.h"
#include "RecordingToolsHotKey.h"
#include "RecordingToolsStore.h"
#include "RecordingToolsWindows.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace brivel {

class RecordingToolsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The recorder makes the one drawing-tools controller.")
    Q_PROPERTY(int activeToolIndex READ activeToolIndex NOTIFY changed)
    Q_PROPERTY(QString colorHex READ colorHex NOTIFY changed)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY changed)
    Q_PROPERTY(int blurAreaCount READ blurAreaCount NOTIFY changed)
    Q_PROPERTY(int elementCount READ elementCount NOTIFY changed)
    Q_PROPERTY(bool hasMarks READ hasMarks NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QVariantList tools READ toolList CONSTANT)
    Q_PROPERTY(QStringList palette READ paletteHexes CONSTANT)

public:
    static constexpr KeyChord toolsChord{0x64, KeyChord::control | KeyChord::alt};  // Ctrl+Alt+D
    static constexpr KeyChord stopChord{0x73, KeyChord::control | KeyChord::alt};   // Ctrl+Alt+S
    static constexpr KeyChord escapeChord{0xff1b, 0};
    static constexpr double redrawMargin = 48;
    static constexpr int noticeMilliseconds = 4000;
    static constexpr int laserTickMilliseconds = 33;
    static constexpr double toolbarTopInset = 12;

    // `hotKeys` empty: the X display's. `elementPicker` none: no elements are picked. `clock`
    // empty: the store's default clock.
    explicit RecordingToolsController(std::unique_ptr<RecordingToolsHotKey> hotKeys = nullptr,
                                      std::shared_ptr<ElementPrivacyControlling> elementPicker = nullptr,
                                      RecordingToolsStore::Clock clock = {}, QObject* parent = nullptr);
    ~RecordingToolsController() override;

    // The overlays and the toolbar; without windows the controller keeps its state only.
    void setWindows(std::unique_ptr<RecordingToolsWindows> windows);
    RecordingToolsWindows* windows() const { return toolsWindows.get(); }

    const std::shared_ptr<RecordingToolsStore>& store() const { return toolsStore; }
    std::optional<RecordingTool> activeTool() const { return active; }
    int activeToolIndex() const { return active ? static_cast<int>(*active) : -1; }
    RecordingTool lastTool() const { return last; }
    const RecordingToolColor& color() const { return ink; }
    QString colorHex() const { return QString::fromStdString(ink.hex); }
    void setColor(const RecordingToolColor& color);
    int itemCount() const { return items; }
    int blurAreaCount() const { return blurAreas; }
    int elementCount() const { return elements; }
    void setElementCount(int count);
    // Finished marks, a mark in progress or picked elements.
    bool hasMarks() const;
    bool isSessionActive() const { return sessionActive; }
    QString notice() const { return noticeText; }
    std::optional<Rect> hoverRect() const { return hover; }
    bool isProbing() const { return probing; }
    bool hasOverlays() const { return !overlayWindows.empty(); }
    const std::vector<std::uint32_t>& overlayWindowNumbers() const { return overlayWindows; }
    bool isLaserTimerRunning() const { return laserTimer.isActive(); }
    std::optional<std::uint32_t> escapeHotKeyID() const { return escapeHotKey; }
    RecordingToolsHotKey& hotKeyRegistry() { return *hotKeys; }

    static QVariantList toolList();
    static QStringList paletteHexes();

    void activate(RecordingTool tool);
    // No tool selected: the mark in progress is finished. Nothing when no tool is active.
    Q_INVOKABLE void deactivate();
    Q_INVOKABLE void undo();
    // Every mark and every picked element away.
    Q_INVOKABLE void clear();
    // Counts, laser timer, overlays and toolbar follow the store.
    void refresh();
    void showNotice(const QString& text);
    // How long a notice stays (4 s; tests shorten it).
    void setNoticeDuration(int milliseconds) { noticeTimer.setInterval(milliseconds); }

    // The toolbar's and the overlay's controls: a tool in the toolbar's order turns on (or off
    // when it is the active one), a palette colour becomes the ink, stop ends the take.
    Q_INVOKABLE void activateTool(int index);
    Q_INVOKABLE void toggleTool(int index);
    Q_INVOKABLE void selectColor(const QString& hex);
    Q_INVOKABLE void stop();
    // Tab on an overlay: the keyboard goes to the toolbar; Escape there gives it back.
    Q_INVOKABLE void focusToolbar();
    Q_INVOKABLE void focusOverlay();

    // Registers the hot keys of a take of that kind: the stop key in every take, the drawing
    // tools' key where the screen is recorded. Answers the ones the display refused (they do not
    // fire).
    std::vector<KeyGrabError> beginSession(RecordingMode mode = RecordingMode::screen);
    // Unregisters every hot key, closes every window and clears the marks; keeps the ink, the
    // last tool, the element picker and the store's revision count.
    void endSession();

    // From the overlays, in desktop pixels.
    void strokeBegan(Point at);
    void strokeEnded();
    void pointerMoved(Point to);
    void redraw(std::optional<Rect> around);

    void updateToolbar();
    // One step of the laser timer (public for tests).
    void laserTick();

signals:
    void changed();
    // The stop chord or the toolbar's stop: the take is to end.
    void stopRequested();
    // The number of picked elements after a blur click picked or unpicked one, or Clear.
    void pickedElementsChanged(int count);

private:
    // A blur click where no area is: the element under `at` is picked or unpicked.
    void toggleElement(Point at);
    void showOverlays();
    void closeOverlays();
    void rebuildOverlays();
    void startLaserTimer();
    void focusMainOverlay();

    std::unique_ptr<RecordingToolsHotKey> hotKeys;
    const std::shared_ptr<ElementPrivacyControlling> elementPicker;
    std::shared_ptr<RecordingToolsStore> toolsStore;
    std::unique_ptr<RecordingToolsWindows> toolsWindows;
    std::optional<RecordingTool> active;
    RecordingTool last = RecordingTool::pen;
    RecordingToolColor ink = RecordingToolColor::palette()[0];
    int items = 0;
    int blurAreas = 0;
    int elements = 0;
    bool sessionActive = false;
    QString noticeText;
    std::optional<Rect> hover;
    bool probing = false;
    std::optional<Point> pendingProbe;
    Point pressPoint;
    std::vector<std::uint32_t> overlayWindows;
    bool watchingScreens = false;
    std::optional<std::uint32_t> escapeHotKey;
    QTimer laserTimer;
    QTimer noticeTimer;
};

}  // namespace brivel
