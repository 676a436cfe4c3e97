/*
 * Runs the drawing tools during a take. beginSession grabs the global keys, activate and
 * deactivate switch a tool, and the overlays feed strokes and pointer moves into the store.
 * refresh then turns the store's state into counts, redraws and toolbar updates. Overlays open on
 * activation and close once no tool is active and the store is empty. A screens-changed handler is
 * installed only while they are open. Every asynchronous callback captures a QPointer and does
 * nothing once the controller is gone.
 */
#include "RecordingToolsController.h"

#include "RecordingToolInfo.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace brivel {

namespace {

// Uses absolute width and height and adds `by` on every side. A 10 by −20 rectangle grown by 48
// becomes 106 wide and 116 tall.
Rect grown(const Rect& r, double by) { return {r.minX() - by, r.minY() - by, std::abs(r.width) + 2 * by, std::abs(r.height) + 2 * by}; }

std::optional<Rect> activeBounds(const RecordingToolsStore& store) {
    const std::optional<RecordingToolsStore::Stroke> stroke = store.active();
    return stroke ? RecordingToolsStore::bounds(stroke->points) : std::nullopt;
}

// Out-of-range indices such as −1 give none, and every caller then does nothing.
std::optional<RecordingTool> toolAt(int index) {
    if (index < 0 || index >= static_cast<int>(allRecordingTools.size())) return std::nullopt;
    return allRecordingTools[static_cast<std::size_t>(index)];
}

}  // namespace

// A null hotKeys is replaced with a default registry, so later calls use hotKeys without a null
// check.
RecordingToolsController::RecordingToolsController(std::unique_ptr<RecordingToolsHotKey> hotKeys,
                                                   std::shared_ptr<ElementPrivacyControlling> elementPicker,
                                                   RecordingToolsStore::Clock clock, QObject* parent)
    : QObject(parent),
      hotKeys(hotKeys ? std::move(hotKeys) : std::make_unique<RecordingToolsHotKey>()),
      elementPicker(std::move(elementPicker)),
      toolsStore(std::make_shared<RecordingToolsStore>(std::move(clock))) {
    laserTimer.setInterval(laserTickMilliseconds);
    connect(&laserTimer, &QTimer::timeout, this, &RecordingToolsController::laserTick);
    noticeTimer.setSingleShot(true);
    noticeTimer.setInterval(noticeMilliseconds);
    // The notice timer is single-shot. When it fires, the notice clears and updateToolbar runs,
    // which hides the toolbar if nothing else keeps it shown.
    connect(&noticeTimer, &QTimer::timeout, this, [this] {
        noticeText.clear();
        updateToolbar();
    });
}

RecordingToolsController::~RecordingToolsController() {
    // Removes the screens handler first, then closes the overlays and destroys the toolbar through
    // the windows before they are destroyed with the controller.
    if (toolsWindows) {
        toolsWindows->setScreensChangedHandler(nullptr);
        toolsWindows->closeOverlays();
        toolsWindows->destroyToolbar();
    }
}

void RecordingToolsController::setWindows(std::unique_ptr<RecordingToolsWindows> windows) {
    toolsWindows = std::move(windows);
}

QVariantList RecordingToolsController::toolList() {
    QVariantList list;
    for (RecordingTool tool : allRecordingTools) {
        const RecordingToolInfo& info = RecordingToolInfo::of(tool);
        // index is the enum's underlying value, the same number activateTool and toggleTool
        // accept.
        list.append(QVariantMap{{QStringLiteral("index"), static_cast<int>(tool)},
                                {QStringLiteral("symbol"), info.symbol},
                                {QStringLiteral("titleKey"), info.titleKey},
                                {QStringLiteral("letter"), info.letter}});
    }
    return list;
}

QStringList RecordingToolsController::paletteHexes() {
    QStringList hexes;
    for (const RecordingToolColor& c : RecordingToolColor::palette()) hexes.append(QString::fromStdString(c.hex));
    return hexes;
}

void RecordingToolsController::setColor(const RecordingToolColor& color) {
    ink = color;
    emit changed();
}

void RecordingToolsController::selectColor(const QString& hex) {
    for (const RecordingToolColor& c : RecordingToolColor::palette()) {
        // Matches the palette's hex text without regard to case. A colour not in the palette
        // leaves the ink unchanged.
        if (QString::fromStdString(c.hex).compare(hex, Qt::CaseInsensitive) == 0) {
            setColor(c);
            return;
        }
    }
}

void RecordingToolsController::setElementCount(int count) {
    elements = count;
    updateToolbar();
}

bool RecordingToolsController::hasMarks() const { return !toolsStore->isEmpty() || elements > 0; }

// MARK: session

std::vector<KeyGrabError> RecordingToolsController::beginSession(RecordingMode mode) {
    sessionActive = true;
    std::vector<KeyGrabError> refused;
    QPointer<RecordingToolsController> self(this);
    // The tools key is grabbed only for screen takes, while the stop key is grabbed in every mode.
    // Refused grabs are collected and returned, and the session still starts.
    if (mode == RecordingMode::screen) {
        const auto tools = hotKeys->registerKey({toolsChord, [self] {
                                                     if (!self) return;
                                                     // Turns the tools off when one is active; otherwise
                                                     // reactivates the last tool used, which is pen until
                                                     // another has been chosen.
                                                     if (self->active)
                                                         self->deactivate();
                                                     else
                                                         self->activate(self->last);
                                                 }});
        if (!tools.ok()) refused.push_back(*tools.error);
    }
    const auto stop = hotKeys->registerKey({stopChord, [self] {
                                                if (self) emit self->stopRequested();
                                            }});
    if (!stop.ok()) refused.push_back(*stop.error);
    emit changed();
    return refused;
}

void RecordingToolsController::endSession() {
    hotKeys->unregisterAll();
    // unregisterAll already removed the Escape grab, so only the stale id is dropped here. That
    // lets the next activate register a fresh one.
    escapeHotKey.reset();
    noticeTimer.stop();
    noticeText.clear();
    hover.reset();
    probing = false;
    pendingProbe.reset();
    active.reset();
    // Revision::kept distinguishes this reset from clear(), which calls removeAll() with its
    // default.
    toolsStore->removeAll(RecordingToolsStore::Revision::kept);
    laserTimer.stop();
    if (toolsWindows) toolsWindows->destroyToolbar();
    closeOverlays();
    // Counts are zeroed directly rather than through refresh. updateToolbar then hides the
    // toolbar: no tool, no marks and no notice remain.
    items = 0;
    blurAreas = 0;
    elements = 0;
    sessionActive = false;
    updateToolbar();
}

// MARK: tools

void RecordingToolsController::activate(RecordingTool tool) {
    active = tool;
    // last feeds the toggle hot key; it is never reset, so it survives deactivate and endSession.
    last = tool;
    // Does nothing if overlays are already open, so switching tools keeps the same windows.
    showOverlays();
    if (toolsWindows) toolsWindows->setOverlaysTakeInput(true);
    focusMainOverlay();
    // Escape is grabbed once per active spell; switching tools while one is active keeps the
    // existing registration.
    if (!escapeHotKey) {
        QPointer<RecordingToolsController> self(this);
        // Kept even when the display refused it: Escape then still works on the overlay.
        escapeHotKey = hotKeys->registerKey({escapeChord, [self] {
                                                 if (self) self->deactivate();
                                             }}).id;
    }
    updateToolbar();
}

void RecordingToolsController::deactivate() {
    if (!active) return;
    // Commits the stroke in progress before the tool goes away.
    toolsStore->finish();
    active.reset();
    hover.reset();
    if (escapeHotKey) {
        hotKeys->unregister(*escapeHotKey);
        escapeHotKey.reset();
    }
    if (toolsWindows) toolsWindows->setOverlaysTakeInput(false);
    // With input turned off, refresh closes the overlays if the store is empty, or otherwise
    // redraws them for display only.
    refresh();
}

void RecordingToolsController::activateTool(int index) {
    if (const auto tool = toolAt(index)) activate(*tool);
}

void RecordingToolsController::toggleTool(int index) {
    const auto tool = toolAt(index);
    if (!tool) return;
    // Comparing optionals: they are equal only when a tool is active and it is this one.
    if (active == tool)
        deactivate();
    else
        activate(*tool);
}

void RecordingToolsController::undo() {
    toolsStore->undo();
    refresh();
}

// Unlike endSession, this keeps the session, the hot keys, the ink and the windows. It also drops
// the picker's picks and its preview, and reports 0 picked elements.
void RecordingToolsController::clear() {
    toolsStore->removeAll();
    if (elementPicker) {
        elementPicker->clearPicked();
        elementPicker->stopPreview();
    }
    elements = 0;
    updateToolbar();
    refresh();
    emit pickedElementsChanged(0);
}

void RecordingToolsController::stop() { emit stopRequested(); }

void RecordingToolsController::refresh() {
    items = toolsStore->permanentCount();
    blurAreas = static_cast<int>(toolsStore->blurAreas().size());
    // tickLasers reports whether lasers are still fading. The timer is started only when idle, so
    // a running one keeps its rhythm.
    if (toolsStore->tickLasers() && !laserTimer.isActive()) startLaserTimer();
    // With no tool and no marks, the overlays close instead of being redrawn.
    if (!active && toolsStore->isEmpty()) {
        closeOverlays();
        updateToolbar();
        return;
    }
    if (toolsWindows) toolsWindows->redrawOverlays(std::nullopt);
    updateToolbar();
}

void RecordingToolsController::startLaserTimer() { laserTimer.start(); }

void RecordingToolsController::laserTick() {
    // When no laser remains, the timer stops. The overlays close if nothing else is shown;
    // otherwise they are redrawn one more time.
    if (!toolsStore->tickLasers()) {
        laserTimer.stop();
        if (!active && toolsStore->isEmpty()) {
            closeOverlays();
            return;
        }
    }
    if (toolsWindows) toolsWindows->redrawOverlays(std::nullopt);
}

void RecordingToolsController::showNotice(const QString& text) {
    noticeText = text;
    updateToolbar();
    noticeTimer.start();  // a newer notice gets its own full time
}

// MARK: overlay input

void RecordingToolsController::strokeBegan(Point at) {
    // Ignored without an active tool. pressPoint is stored for strokeEnded's click test.
    if (!active) return;
    pressPoint = at;
    toolsStore->begin(*active, ink, at);
    redraw(activeBounds(*toolsStore));
}

void RecordingToolsController::strokeEnded() {
    const std::optional<Rect> box = activeBounds(*toolsStore);
    // A blur stroke counts as a click only if its box is under minimumShapeSize in both width and
    // height; a long thin drag stays a shape.
    const bool isClick = active == RecordingTool::blurArea && box &&
                         box->width < RecordingToolsStore::minimumShapeSize &&
                         box->height < RecordingToolsStore::minimumShapeSize;
    if (isClick) {
        toolsStore->discardActive();
        // A click first removes a blur area under the press point. Only when there is none does it
        // pick or unpick an element.
        if (!toolsStore->removeBlurArea(pressPoint)) toggleElement(pressPoint);
    } else {
        toolsStore->finish();
    }
    hover.reset();
    refresh();
}

void RecordingToolsController::toggleElement(Point at) {
    if (!elementPicker) return;
    // Without accessibility trust, the tool is switched off before the alert, so the overlays stop
    // taking the pointer while it shows.
    if (!elementPicker->accessibilityTrusted()) {
        deactivate();
        elementPicker->presentAccessAlert();
        return;
    }
    QPointer<RecordingToolsController> self(this);
    elementPicker->toggle(at, [self](ElementToggleAnswer answer) {
        if (!self) return;
        // Any answer other than picked shows a notice and leaves the count unchanged. limitReached
        // gets the limit text, and every other kind gets the not-found text.
        if (answer.kind != ElementToggleAnswer::Kind::picked) {
            self->showNotice(BrivelL10n::tr(answer.kind == ElementToggleAnswer::Kind::limitReached
                                                ? QStringLiteral("privacy.elementLimit")
                                                : QStringLiteral("tools.elementNotFound")));
            return;
        }
        self->setElementCount(answer.count);
        emit self->pickedElementsChanged(answer.count);
    });
}

void RecordingToolsController::pointerMoved(Point to) {
    if (active != RecordingTool::blurArea || !elementPicker) return;
    // Only one probe runs at a time. Moves during a probe overwrite pendingProbe, so if A, B and C
    // arrive while probing, only C is probed next.
    if (probing) {
        pendingProbe = to;
        return;
    }
    probing = true;
    QPointer<RecordingToolsController> self(this);
    elementPicker->probe(to, [self](std::optional<Rect> frame) {
        if (!self) return;
        self->probing = false;
        // The hover rectangle is kept only if the blur tool is still active, and the overlays
        // redraw only when the frame differs.
        if (self->active == RecordingTool::blurArea && frame != self->hover) {
            self->hover = frame;
            if (self->toolsWindows) self->toolsWindows->redrawOverlays(std::nullopt);
        }
        // exchange clears the pending point before re-entering, so the chain stops once no newer
        // point waits.
        if (const std::optional<Point> next = std::exchange(self->pendingProbe, std::nullopt)) self->pointerMoved(*next);
    });
}

void RecordingToolsController::redraw(std::optional<Rect> around) {
    if (!toolsWindows) return;
    // The area is widened by redrawMargin on each side; none redraws every overlay completely.
    toolsWindows->redrawOverlays(around ? std::optional(grown(*around, redrawMargin)) : std::nullopt);
}

// MARK: windows

void RecordingToolsController::focusMainOverlay() {
    if (!toolsWindows || overlayWindows.empty()) return;
    const std::vector<RecordingToolsWindows::Screen> screens = toolsWindows->screens();
    std::size_t index = 0;
    // Overlay i was opened for the i-th screen in showOverlays, so the same index is used. The
    // first screen marked main wins; otherwise overlay 0 gets focus.
    for (std::size_t i = 0; i < screens.size() && i < overlayWindows.size(); ++i) {
        if (screens[i].isMain) {
            index = i;
            break;
        }
    }
    toolsWindows->focusOverlay(index);
}

void RecordingToolsController::focusToolbar() {
    // Keyboard focus moves only if a toolbar is visible.
    if (toolsWindows && toolsWindows->visibleToolbarFrame()) toolsWindows->focusToolbar();
}

void RecordingToolsController::focusOverlay() {
    if (active) focusMainOverlay();
}

void RecordingToolsController::showOverlays() {
    // Opens one overlay per screen unless some are already open. The flag passed to each tells it
    // whether a tool is active.
    if (!toolsWindows || !overlayWindows.empty()) return;
    for (const RecordingToolsWindows::Screen& screen : toolsWindows->screens())
        overlayWindows.push_back(toolsWindows->openOverlay(screen, active.has_value(), *this));
    // The screens handler is installed once and removed in closeOverlays.
    if (!watchingScreens) {
        watchingScreens = true;
        QPointer<RecordingToolsController> self(this);
        toolsWindows->setScreensChangedHandler([self] {
            if (self) self->rebuildOverlays();
        });
    }
    // The picker is told to ignore the overlay windows, so its probes find the elements beneath
    // them.
    if (elementPicker) elementPicker->setIgnoredWindows(std::set<std::uint32_t>(overlayWindows.begin(), overlayWindows.end()));
}

void RecordingToolsController::closeOverlays() {
    if (!toolsWindows) return;
    toolsWindows->closeOverlays();
    overlayWindows.clear();
    if (watchingScreens) {
        toolsWindows->setScreensChangedHandler(nullptr);
        watchingScreens = false;
    }
    // The picker then ignores no windows.
    if (elementPicker) elementPicker->setIgnoredWindows({});
}

void RecordingToolsController::rebuildOverlays() {
    // Runs only while overlays exist. It reopens them for the current screens and gives focus back
    // to the main one if a tool is active.
    if (!toolsWindows || overlayWindows.empty()) return;
    toolsWindows->closeOverlays();
    overlayWindows.clear();
    showOverlays();
    if (active) focusMainOverlay();
}

void RecordingToolsController::updateToolbar() {
    // changed is emitted first, even without windows, so QML sees every state change.
    emit changed();
    if (!toolsWindows) return;
    // Hides the toolbar when there is no tool, no marks and no notice.
    if (!active && !hasMarks() && noticeText.isEmpty()) {
        toolsWindows->hideToolbar();
        return;
    }
    // prepareToolbar supplies the size. A visible toolbar keeps its centre and top; otherwise it
    // goes to the main screen's centre below the inset; otherwise it falls back to centre 600 at
    // the inset.
    const Size size = toolsWindows->prepareToolbar(*this);
    double centre = 600;
    double top = toolbarTopInset;
    if (const std::optional<Rect> shown = toolsWindows->visibleToolbarFrame()) {
        centre = shown->midX();
        top = shown->minY();
    } else if (const std::optional<Rect> screen = toolsWindows->mainVisibleFrame()) {
        centre = screen->midX();
        top = screen->minY() + toolbarTopInset;
    }
    // Example: a 400 by 40 toolbar on a main frame spanning x 0 to 1920 with top 0 is placed at
    // (760, 12) with size 400 by 40.
    toolsWindows->showToolbar({centre - size.width / 2, top, size.width, size.height});
}

}  // namespace brivel
