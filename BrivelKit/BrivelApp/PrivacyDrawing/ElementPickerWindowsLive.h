#pragma once
// The windows of an element-picking session on the X display: frameless Qt Quick windows that
// stay on top, skip the taskbar and show on every desktop. They belong to this process, so the
// screen capture leaves them out of every recording.
//
// With a compositing manager the picker panels are see-through; without one each shows a still
// of its display taken before it appeared. The banner and the alert are cut (SHAPE) to their
// rounded cards there. A window cannot blur what lies below it, so the preview's panels are
// frosted cards over the picked elements. Main thread.

#include "ElementPickerWindows.h"
#include "BrivelApp/InterfaceKit/PanelLink.h"

#include <QPointer>

#include <memory>
#include <vector>

class QQmlEngine;
class QQuickView;
class QWindow;

namespace brivel {

class ElementPickerWindowsLive final : public ElementPickerWindows {
public:
    explicit ElementPickerWindowsLive(QQmlEngine& engine);
    ~ElementPickerWindowsLive() override;

    std::vector<Screen> screens() const override;
    std::optional<Rect> mainVisibleFrame() const override;
    void hideOwnWindows() override;
    void showOwnWindows() override;
    void openPickers(const std::vector<Screen>& screens, ElementPrivacyController& controller) override;
    void closePickers() override;
    void redrawPickers() override;
    void showBanner(const Rect& frame, ElementPrivacyController& controller) override;
    void closeBanner() override;
    void showPreview(const std::vector<Rect>& rects) override;
    std::set<std::uint32_t> windowNumbers() const override;
    void beep() override;
    void presentAccessAlert(ElementPrivacyController& controller) override;
    void closeAccessAlert() override;

    // For tests and screenshots.
    const std::vector<std::unique_ptr<QQuickView>>& pickerWindows() const { return pickers; }
    QQuickView* bannerWindow() const { return banner.get(); }
    QQuickView* alertWindow() const { return alert.get(); }
    const std::vector<std::unique_ptr<QQuickView>>& previewWindows() const { return previews; }

private:
    std::unique_ptr<QQuickView> makeWindow(const QString& file, const QVariantMap& properties);

    QQmlEngine& engine;
    std::vector<std::unique_ptr<QQuickView>> pickers;
    PanelLink bannerLink;  // before the banner and the alert, which bind to them
    PanelLink alertLink;
    std::unique_ptr<QQuickView> banner;
    std::unique_ptr<QQuickView> alert;
    std::vector<std::unique_ptr<QQuickView>> previews;
    std::vector<QPointer<QWindow>> hidden;
};

}  // namespace brivel
