#pragma once
// Picking the interface elements of other applications that a take must hide, and showing
// where they are.
//
// A picking session lays a picker panel over every display: moving the pointer outlines the
// element under it, a click picks it (or frees a picked one), Escape cancels and brings back
// the elements held before the session, Return or Enter finishes. A banner at the top of the
// main display shows the count with a hint and offers clear, cancel and done. At most
// `ElementPrivacyTracker::maxAnchors` elements are hidden: a click on one more beeps, leaves
// the count as it is and says so in the banner's hint.
//
// While elements are picked, the live preview keeps a frosted panel over each picked element
// (every 0.08 s), during the session and after it, until the picks are cleared, a new session
// begins or the take ends (stopPreview()). The drawing tools' blur tool outlines (probe()) and
// picks (toggle()) single elements through the same look-ups.
//
// Threads. A QObject of the GUI thread. Every element look-up and every preview question runs
// one at a time on the serial queue "brivel.privacy.element-picker" and posts its answer back;
// an answer for a session that has ended changes nothing. Hover look-ups are coalesced: one on
// the queue at a time, the last point looked at in the end. Whether the accessibility service
// answers is learnt on the queue too, at creation and before every session.

#include "ElementPickerWindows.h"
#include "ElementPrivacyControlling.h"
#include "Recorder/ElementPrivacyTracker.h"

#include "Foundation/SerialQueue.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace brivel {

class ElementPrivacyController final : public QObject, public ElementPrivacyControlling {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The recorder owns the element picker.")
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool hintIsWarning READ hintIsWarning NOTIFY changed)

public:
    // What the banner's second line says.
    enum class Hint { pick, unavailable, limitReached };

    // The tracker, the windows and the settings' opener are required (the composition root's
    // makeLiveElementPickerDependencies).
    struct Dependencies {
        std::shared_ptr<ElementPrivacyTracker> tracker;
        std::unique_ptr<ElementPickerWindows> windows;
        std::function<void()> openAccessibilitySettings;
        int previewIntervalMs = 80;
        double oneClickRetrySeconds = 0.5;
        // The names of the fields left empty.
        std::vector<const char*> unset() const;
    };

    // Throws std::invalid_argument when a collaborator is missing.
    explicit ElementPrivacyController(Dependencies dependencies, QObject* parent = nullptr);
    ~ElementPrivacyController() override;

    // MARK: the recorder's seam
    std::shared_ptr<ScreenElementPrivacyProviding> tracker() const override { return elementTracker; }
    void begin(std::function<void(int count)> onCountChanged, std::function<void()> onDone) override;
    bool isPicking() const override { return picking; }
    void finishCancelled() override;
    void stopPreview() override;
    void setIgnoredWindows(std::set<std::uint32_t> windows) override;
    void probe(Point at, std::function<void(std::optional<Rect>)> completion) override;
    void toggle(Point at, std::function<void(ElementToggleAnswer)> completion) override;
    void clearPicked() override;
    bool accessibilityTrusted() const override { return trusted.value_or(true); }
    void presentAccessAlert() override;

    ElementPrivacyTracker& elementPrivacyTracker() { return *elementTracker; }

    // MARK: the session's views
    int count() const { return elementTracker->anchorCount(); }
    Hint currentHint() const { return hintState; }
    QString hint() const;
    bool hintIsWarning() const { return hintState != Hint::pick; }
    bool previewRunning() const { return previewTimer.isActive(); }
    // The outline under the pointer and the picked ones, in desktop pixels.
    std::optional<Rect> highlight() const { return hovered ? std::optional<Rect>(hovered->selectedRect) : std::nullopt; }
    const std::vector<Rect>& selectedRects() const { return selected; }

    // From the picker panels (desktop pixels) and the banner.
    void hover(Point at);
    void pick(Point at);
    void finish(bool cancel);
    Q_INVOKABLE void done() { finish(false); }
    Q_INVOKABLE void cancel() { finish(true); }
    Q_INVOKABLE void clear();
    // The access alert's buttons.
    Q_INVOKABLE void accessAlertAnswered(bool openSettings);

signals:
    void changed();
    // The outlines moved.
    void outlinesChanged();

private:
    // Runs `work` on the queue, then `answer` with its result on the GUI thread while this lives.
    template <class Work, class Answer>
    void lookUp(Work work, Answer answer);
    void openSession();
    void updateBanner(Hint hint);
    void startPreview();
    void refreshPreview();
    void updateIgnoredWindows();
    void refreshTrust();
    void showOutlines();
    void endContentExposure();

    std::shared_ptr<ElementPrivacyTracker> elementTracker;
    std::unique_ptr<ElementPickerWindows> windows;
    std::function<void()> openAccessibilitySettings;
    const double oneClickRetrySeconds;

    // GUI thread only.
    bool picking = false;
    bool beginning = false;  // a session waits for the accessibility check
    std::set<std::uint32_t> externalIgnoredWindows;
    std::vector<ElementPrivacyTracker::Anchor> original;
    std::function<void()> completion;
    std::function<void(int)> countChanged;
    bool busy = false;
    int pendingPicks = 0;
    std::optional<bool> deferredFinish;
    std::uint64_t generation = 0;
    QTimer previewTimer;
    bool previewBusy = false;
    std::optional<ElementPrivacyTracker::Anchor> hovered;
    std::optional<Point> pendingPoint;
    std::vector<Rect> selected;
    Hint hintState = Hint::pick;
    std::optional<bool> trusted;  // none until the first check has answered

    SerialQueue queue{"brivel.privacy.element-picker"};  // last member: drained first
};

}  // namespace brivel
