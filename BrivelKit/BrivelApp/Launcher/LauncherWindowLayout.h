#pragma once
// The launcher's fixed metrics (points) and the sizes derived from them: the
// self view's picture, the split between preview stage and settings panel,
// the width of a menu card and of a self-view chip.

#include "BrivelApp/RecordingControl/LauncherSelfView.h"

#include <QSizeF>

#include <algorithm>

namespace brivel {

struct LauncherWindowLayout {
    static constexpr double contentWidth = 1040;
    static constexpr double contentHeight = 620;
    static constexpr double contentHorizontalInset = 20;
    static constexpr double contentVerticalInset = 20;
    static constexpr double overlayHorizontalInset = 16;
    static constexpr double overlayMaximumWidth = 304;
    static constexpr double deviceRowHeight = 32;
    static constexpr double deviceRowSpacing = 2;
    static constexpr int deviceListVisibleRows = 6;  // more rows scroll
    static constexpr double deviceListMaximumHeight =
        deviceListVisibleRows * deviceRowHeight + (deviceListVisibleRows - 1) * deviceRowSpacing;
    static constexpr double selfViewPanelPadding = 10;
    static constexpr double controlSpacing = 4;

    // Below this width the launcher stacks the stage over the settings.
    static constexpr double compactBelowWidth = 860;
    static constexpr double compactInset = 12;  // both ways, when compact
    static constexpr double stageSpacing = 20;  // between stage and settings, when wide

    // The camera self view in screen mode: a landscape rectangle, else a square.
    static QSizeF previewSize(LauncherSelfViewShape shape, LauncherSelfViewSize size) {
        const double base = size == LauncherSelfViewSize::small ? 104 : size == LauncherSelfViewSize::medium ? 132 : 160;
        if (shape == LauncherSelfViewShape::rectangle) return {base * 1.28, base * 0.78};
        return {base, base};
    }

    // How the launcher splits an offered width × height.
    struct Arrangement {
        bool compact = false;
        double horizontalInset = 0;
        double verticalInset = 0;
        double availableWidth = 0;    // the width less both insets
        double settingsWidth = 0;     // wide: the settings panel's width
        double previewWidth = 0;      // wide: the stage's width
        double compactStageHeight = 0;  // compact: the stage's height
        bool operator==(const Arrangement&) const = default;
    };

    static Arrangement arrange(double width, double height) {
        Arrangement a;
        a.compact = width < compactBelowWidth;
        a.horizontalInset = a.compact ? compactInset : contentHorizontalInset;
        a.verticalInset = a.compact ? compactInset : contentVerticalInset;
        a.availableWidth = std::max(0.0, width - 2 * a.horizontalInset);
        a.settingsWidth = std::min(std::max(a.availableWidth * 0.34, 320.0), 360.0);
        a.previewWidth = std::max(0.0, a.availableWidth - a.settingsWidth - stageSpacing);
        a.compactStageHeight = std::min(std::max(height * 0.38, 190.0), 280.0);
        return a;
    }

    // A menu card in a launcher area `areaWidth` wide.
    static double overlayCardWidth(double areaWidth) {
        return std::min(std::max(areaWidth - 2 * overlayHorizontalInset, 0.0), overlayMaximumWidth);
    }

    // One of `count` self-view chips; depends only on the metrics, not on the room given.
    static double selfViewChipWidth(int count) {
        if (count <= 0) return 0;
        const double row = std::min(contentWidth - 2 * contentHorizontalInset, 320.0);
        const double width = (row - 2 * selfViewPanelPadding - (count - 1) * controlSpacing) / count;
        return std::max(width, 0.0);
    }

    // A device or source list of `rows` rows, the spacing between them included: six show
    // whole without scrolling.
    static double deviceListHeight(int rows) {
        const int shown = std::clamp(rows, 0, deviceListVisibleRows);
        return shown * deviceRowHeight + std::max(shown - 1, 0) * deviceRowSpacing;
    }

    // The record page pads its card less below the compact width.
    static double recordPagePadding(double pageWidth) { return pageWidth < compactBelowWidth ? 8 : 32; }
};

}  // namespace brivel
