/*
 * Runs an element-picking session and the live preview of picked elements. Tracker look-ups run on
 * a background queue, and their answers come back on the main thread. begin checks the
 * accessibility service and then opens picker panels and the banner. hover and pick send points to
 * the tracker, and pick toggles the anchor it finds. finish closes the session; on cancel it
 * restores the anchors saved at begin. A generation counter, raised when a session opens and when
 * it ends, drops answers from earlier sessions. While anchors exist, a timer redraws the preview
 * panels from the tracker's regions, and after window changes the tracker's ignored-window set is
 * rebuilt.
 */
#include "ElementPrivacyController.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/Wired.h"

#include "Foundation/FileLog.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace brivel {

namespace {

// Caps how many preview panels refreshPreview asks for; regions beyond this are dropped.
constexpr int maxPreviewPanels = 24;
// Banner size and its gap below the top of the main display's visible area, in desktop pixels.
constexpr double bannerWidth = 690;
constexpr double bannerHeight = 92;
constexpr double bannerTopGap = 18;

// Smallest rectangle holding both. For example, (0,0,100,50) and (80,20,50,50) give (0,0,130,70).
Rect unite(const Rect& a, const Rect& b) {
    const double x = std::min(a.minX(), b.minX());
    const double y = std::min(a.minY(), b.minY());
    return {x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y};
}

// The tracker, once every collaborator is known to be given.
std::shared_ptr<ElementPrivacyTracker> wiredTracker(ElementPrivacyController::Dependencies& d) {
    // The check comes before the tracker is moved out, so unset() still sees the tracker set.
    requireWired("ElementPrivacyController", d.unset());
    return std::move(d.tracker);
}

}  // namespace

std::vector<const char*> ElementPrivacyController::Dependencies::unset() const {
    // Names each required collaborator that is still empty; the retry delay and preview interval
    // are not checked.
    return unsetFields({{"tracker", tracker != nullptr},
                        {"windows", windows != nullptr},
                        {"openAccessibilitySettings", bool(openAccessibilitySettings)}});
}

ElementPrivacyController::ElementPrivacyController(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      elementTracker(wiredTracker(dependencies)),
      windows(std::move(dependencies.windows)),
      openAccessibilitySettings(std::move(dependencies.openAccessibilitySettings)),
      oneClickRetrySeconds(dependencies.oneClickRetrySeconds) {
    // Only configured here; startPreview starts the timer once anchors exist.
    previewTimer.setInterval(dependencies.previewIntervalMs);
    connect(&previewTimer, &QTimer::timeout, this, &ElementPrivacyController::refreshPreview);
    // Asks once at construction whether the accessibility service answers; the trusted flag
    // changes only when the answer arrives.
    refreshTrust();
}

ElementPrivacyController::~ElementPrivacyController() {
    previewTimer.stop();
    if (windows) {
        windows->closePickers();
        windows->closeBanner();
        windows->showPreview({});
        windows->showOwnWindows();
    }
}

template <class Work, class Answer>
void ElementPrivacyController::lookUp(Work work, Answer answer) {
    // The QPointer drops the answer if the controller is destroyed before it reaches the main
    // thread.
    QPointer<ElementPrivacyController> self(this);
    queue.async([self, work = std::move(work), answer = std::move(answer)]() mutable {
        // work runs on the queue's thread, so it touches only what it captured, such as the shared
        // tracker pointer.
        auto result = work();
        // Posting to the application object with a queued connection runs the answer on the main
        // thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, answer = std::move(answer), result = std::move(result)]() mutable {
                if (self) answer(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void ElementPrivacyController::refreshTrust() {
    // Copying the shared pointer keeps the tracker alive while the background work runs.
    std::shared_ptr<ElementPrivacyTracker> t = elementTracker;
    lookUp([t] { return t->isAccessibilityAvailable(); }, [this](bool available) { trusted = available; });
}

QString ElementPrivacyController::hint() const {
    switch (hintState) {
    case Hint::unavailable: return BrivelL10n::tr(QStringLiteral("privacy.elementUnavailable"));
    case Hint::limitReached: return BrivelL10n::tr(QStringLiteral("privacy.elementLimit"));
    case Hint::pick: break;
    }
    return BrivelL10n::tr(QStringLiteral("privacy.elementPickHint"));
}

// MARK: the session

void ElementPrivacyController::begin(std::function<void(int)> onCountChanged, std::function<void()> onDone) {
    // A begin that arrives while another is checking or a session is open is ignored.
    if (picking || beginning) return;
    beginning = true;
    // Whether the accessibility service answers is asked anew: the user may have turned it on.
    std::shared_ptr<ElementPrivacyTracker> t = elementTracker;
    lookUp([t] { return t->isAccessibilityAvailable(); },
           [this, onCountChanged = std::move(onCountChanged), onDone = std::move(onDone)](bool available) mutable {
               beginning = false;
               trusted = available;
               // When the service does not answer, the alert is shown and onDone runs at once; no
               // session opens and the callbacks are not stored.
               if (!available) {
                   FileLog::log("ElementPrivacyController.begin: the accessibility service does not answer");
                   presentAccessAlert();
                   if (onDone) onDone();
                   return;
               }
               stopPreview();
               // The anchors held now are saved so that a cancel can put them back.
               original = elementTracker->currentAnchors();
               completion = std::move(onDone);
               countChanged = std::move(onCountChanged);
               openSession();
           });
}

void ElementPrivacyController::openSession() {
    // Outlines are set before the pickers open. The banner and the ignored windows are updated
    // afterwards, so the new panels are already in the ignored set.
    windows->hideOwnWindows();
    // A new generation drops answers to look-ups started before this session.
    ++generation;
    picking = true;
    hovered.reset();
    pendingPoint.reset();
    showOutlines();
    windows->openPickers(windows->screens(), *this);
    updateBanner(Hint::pick);
    updateIgnoredWindows();
}

void ElementPrivacyController::showOutlines() {
    // Rebuilt from the tracker every time, so the outlines follow any change to the anchors.
    selected.clear();
    for (const ElementPrivacyTracker::Anchor& anchor : elementTracker->currentAnchors()) selected.push_back(anchor.selectedRect);
    emit outlinesChanged();
    // Outside a session there are no pickers to redraw.
    if (picking) windows->redrawPickers();
}

void ElementPrivacyController::hover(Point at) {
    if (!picking) return;
    // Only the newest point is kept, and at most one hover look-up runs at a time.
    pendingPoint = at;
    if (busy) return;  // looked at when the running look-up ends
    busy = true;
    const std::uint64_t session = generation;
    std::shared_ptr<ElementPrivacyTracker> t = elementTracker;
    lookUp([t, at] { return t->candidate(at, false); },
           [this, session, at](std::optional<ElementPrivacyTracker::Anchor> result) {
               busy = false;
               if (session != generation || !picking) return;
               hovered = std::move(result);
               showOutlines();
               // If the pointer moved while the look-up ran, the newest point is looked up next.
               // The same point ends the chain.
               if (pendingPoint && (pendingPoint->x != at.x || pendingPoint->y != at.y)) hover(*pendingPoint);
           });
}

void ElementPrivacyController::pick(Point at) {
    if (!picking) return;
    // Counted, so a finish that arrives while clicks are still being looked up waits for them.
    ++pendingPicks;
    const std::uint64_t session = generation;
    std::shared_ptr<ElementPrivacyTracker> t = elementTracker;
    lookUp([t, at] { return t->candidate(at, true); },
           [this, session, at](std::optional<ElementPrivacyTracker::Anchor> result) {
               // Lowered before the generation check, so answers from a closed session still bring
               // the count back down.
               pendingPicks = std::max(pendingPicks - 1, 0);
               if (session != generation || !picking) return;
               Hint next = Hint::pick;
               // No element was found: the user hears a beep and sees the unavailable hint.
               if (!result) {
                   windows->beep();
                   next = Hint::unavailable;
               } else {
                   const ElementPrivacyTracker::ToggleResult done = elementTracker->toggle(*result);
                   const int now = elementTracker->anchorCount();
                   FileLog::log("Privacy: selected elements=" + std::to_string(now) + ", role=" + result->role +
                                ", targetPID=" + std::to_string(result->pid) +
                                (done == ElementPrivacyTracker::ToggleResult::refused ? ", refused: limit reached" : ""));
                   if (done == ElementPrivacyTracker::ToggleResult::refused) {
                       // Nothing was added: the user hears and reads why, and the count stays.
                       windows->beep();
                       next = Hint::limitReached;
                   } else {
                       // The count callback and the preview change only when the toggle took
                       // effect. The preview stops at zero anchors and starts with the first.
                       if (countChanged) countChanged(now);
                       if (now == 0)
                           stopPreview();
                       else if (!previewTimer.isActive())
                           startPreview();
                   }
               }
               updateBanner(next);
               emit changed();
               showOutlines();
               // The click point is looked up again, since the toggle may change what the hover
               // should show.
               hover(at);
               // A finish that waited on pending clicks runs here once the last click is answered.
               if (deferredFinish && pendingPicks == 0) finish(*deferredFinish);
           });
}

void ElementPrivacyController::finish(bool cancel) {
    if (!picking) return;
    // Cancel restores the saved anchors and ends at once, even with clicks pending; the new
    // generation drops their answers.
    if (cancel) {
        deferredFinish.reset();
        ++generation;
        elementTracker->replaceAnchors(original);
    } else if (pendingPicks > 0) {
        // deferredFinish holds the cancel flag, so false means a normal finish is waiting.
        deferredFinish = false;  // the last answered click finishes the session
        return;
    } else {
        deferredFinish.reset();
        ++generation;
    }
    if (countChanged) countChanged(elementTracker->anchorCount());
    picking = false;
    windows->closePickers();
    windows->closeBanner();
    windows->showOwnWindows();
    updateIgnoredWindows();
    hovered.reset();
    pendingPoint.reset();
    // The completion is taken out before state is reset. It runs last, after the windows close and
    // changed is emitted, and cannot run twice.
    std::function<void()> taken = std::exchange(completion, nullptr);
    countChanged = nullptr;
    hintState = Hint::pick;
    // After the session the preview goes on for any anchors that remain.
    if (elementTracker->anchorCount() == 0)
        stopPreview();
    else if (!previewTimer.isActive())
        startPreview();
    showOutlines();
    emit changed();
    endContentExposure();
    if (taken) taken();
}

// Picking is over: the session's accessibility switch goes back to what it held before picking
// turned it on, after the look-ups still on the queue (which may turn it on).
void ElementPrivacyController::endContentExposure() {
    queue.async([tracker = elementTracker] { tracker->endContentExposure(); });
}

void ElementPrivacyController::finishCancelled() {
    if (!picking) return;
    // The completion is dropped first, so this kind of cancel calls no onDone.
    completion = nullptr;
    finish(true);
}

void ElementPrivacyController::clear() {
    // Unlike clearPicked, this also reports a count of 0, resets the banner during a session, and
    // looks up the last pointer point again.
    elementTracker->replaceAnchors({});
    if (countChanged) countChanged(0);
    stopPreview();
    if (picking) updateBanner(Hint::pick);
    emit changed();
    showOutlines();
    if (pendingPoint) hover(*pendingPoint);
}

void ElementPrivacyController::clearPicked() {
    elementTracker->replaceAnchors({});
    stopPreview();
    emit changed();
    showOutlines();
}

void ElementPrivacyController::updateBanner(Hint hint) {
    hintState = hint;
    emit changed();
    const std::optional<Rect> visible = windows->mainVisibleFrame();
    // Centred at the top of the visible area. A frame at x 0 with width 1920 gives x 615, and y is
    // the frame's y plus 18. Without a frame the banner sits at x 0.
    const Rect frame = visible ? Rect{visible->x + visible->width / 2 - bannerWidth / 2, visible->y + bannerTopGap,
                                      bannerWidth, bannerHeight}
                               : Rect{0, bannerTopGap, bannerWidth, bannerHeight};
    windows->showBanner(frame, *this);
    updateIgnoredWindows();
}

// MARK: the live preview

void ElementPrivacyController::startPreview() {
    previewTimer.start();
    refreshPreview();
}

void ElementPrivacyController::stopPreview() {
    previewTimer.stop();
    windows->showPreview({});
    updateIgnoredWindows();
    // Exposure ends here only outside a session; inside one, finish ends it.
    if (!picking) endContentExposure();  // the take ended, or the picks were cleared
}

void ElementPrivacyController::refreshPreview() {
    // Skipped while a region look-up is still running or when there is nothing to preview.
    if (previewBusy || elementTracker->anchorCount() == 0) return;
    Rect desktop;
    bool any = false;
    for (const ElementPickerWindows::Screen& s : windows->screens()) {
        // The desktop rectangle is the union of all screen frames.
        desktop = any ? unite(desktop, s.frame) : s.frame;
        any = true;
    }
    // With no screens or an empty union, the preview stays as it was.
    if (!any || desktop.width <= 0 || desktop.height <= 0) return;
    previewBusy = true;
    std::shared_ptr<ElementPrivacyTracker> t = elementTracker;
    const CaptureDesktopRect area{desktop.x, desktop.y, desktop.width, desktop.height};
    lookUp([t, area] { return t->regions(area, std::nullopt, std::nullopt); },
           [this, desktop](std::optional<std::vector<PrivacyRegion>> answer) {
               previewBusy = false;
               // An answer that arrives after stopPreview is dropped, so closed panels are not
               // shown again.
               if (!previewTimer.isActive()) return;  // stopped meanwhile
               std::vector<Rect> rects;
               // A failed look-up yields an empty list, which retires every preview panel.
               for (const PrivacyRegion& r : answer.value_or(std::vector<PrivacyRegion>{})) {
                   if (int(rects.size()) == maxPreviewPanels) break;
                   // Regions are fractions of the desktop. With a desktop of (0,0,3840,1080), a
                   // region at x 0.5 with width 0.25 becomes x 1920, width 960.
                   rects.push_back({desktop.x + r.x * desktop.width, desktop.y + r.y * desktop.height,
                                    r.width * desktop.width, r.height * desktop.height});
               }
               windows->showPreview(rects);
               updateIgnoredWindows();
           });
}

// MARK: own windows

void ElementPrivacyController::setIgnoredWindows(std::set<std::uint32_t> numbers) {
    externalIgnoredWindows = std::move(numbers);
    updateIgnoredWindows();
}

void ElementPrivacyController::updateIgnoredWindows() {
    // The own windows and the externally given ones are merged and handed to the tracker as one
    // set.
    std::set<std::uint32_t> all = windows->windowNumbers();
    all.insert(externalIgnoredWindows.begin(), externalIgnoredWindows.end());
    elementTracker->setIgnoredWindows(std::move(all));
}

// MARK: the drawing tools' look-ups

void ElementPrivacyController::probe(Point at, std::function<void(std::optional<Rect>)> completion) {
    // When untrusted, completion gets nullopt at once and no look-up runs.
    if (!accessibilityTrusted()) {
        completion(std::nullopt);
        return;
    }
    std::shared_ptr<ElementPrivacyTracker> t = elementTracker;
    lookUp([t, at] { return t->candidate(at, false); },
           [completion = std::move(completion)](std::optional<ElementPrivacyTracker::Anchor> result) {
               // Only the found anchor's rectangle is passed on; nothing is toggled.
               completion(result ? std::optional<Rect>(result->selectedRect) : std::nullopt);
           });
}

void ElementPrivacyController::toggle(Point at, std::function<void(ElementToggleAnswer)> completion) {
    std::shared_ptr<ElementPrivacyTracker> t = elementTracker;
    const double retry = oneClickRetrySeconds;
    lookUp(
        [t, at, retry] {
            std::optional<ElementPrivacyTracker::Anchor> found = t->candidate(at, true);
            if (!found) {
                // The application may still be drawing what was clicked: one more look, a moment later.
                std::this_thread::sleep_for(std::chrono::duration<double>(retry));
                found = t->candidate(at, true);
            }
            return found;
        },
        [this, completion = std::move(completion)](std::optional<ElementPrivacyTracker::Anchor> result) {
            if (!result) {
                windows->beep();
                // The count reported is the unchanged anchor count.
                if (completion) completion({ElementToggleAnswer::Kind::notFound, elementTracker->anchorCount()});
                return;
            }
            const ElementPrivacyTracker::ToggleResult done = elementTracker->toggle(*result);
            const int now = elementTracker->anchorCount();
            FileLog::log("Privacy: one-click elements=" + std::to_string(now) + ", role=" + result->role +
                         ", targetPID=" + std::to_string(result->pid) +
                         (done == ElementPrivacyTracker::ToggleResult::refused ? ", refused: limit reached" : ""));
            // changed and the outlines are updated even when the toggle was refused.
            emit changed();
            showOutlines();
            if (done == ElementPrivacyTracker::ToggleResult::refused) {
                windows->beep();
                if (completion) completion({ElementToggleAnswer::Kind::limitReached, now});
                return;
            }
            // As in pick, the preview stops at zero anchors and starts with the first.
            if (now == 0)
                stopPreview();
            else if (!previewTimer.isActive())
                startPreview();
            if (completion) completion({ElementToggleAnswer::Kind::picked, now});
        });
}

void ElementPrivacyController::presentAccessAlert() { windows->presentAccessAlert(*this); }

void ElementPrivacyController::accessAlertAnswered(bool openSettings) {
    // The alert closes before settings open, and settings open only when asked and when the
    // callback is set.
    windows->closeAccessAlert();
    if (openSettings && openAccessibilitySettings) openAccessibilitySettings();
}

}  // namespace brivel
