#pragma once
// The application's design constants: named colours, spacings, corner radii and the launcher's
// metrics. There is one light palette; the interface has no second appearance. Sizes are in
// logical pixels (one pixel per point of the design). QML reads the same values through the
// `Theme` singleton (ThemeSingleton.h).

#include <QColor>

namespace brivel {

struct Theme {
    static QColor accent();
    static QColor danger();
    static QColor amber();

    struct Spacing {
        static constexpr qreal xs = 4;
        static constexpr qreal sm = 8;
        static constexpr qreal row = 12;
        static constexpr qreal md = 20;
        static constexpr qreal lg = 32;
        static constexpr qreal group = 24;
    };

    struct Radius {
        static constexpr qreal swatch = 6;
        static constexpr qreal control = 8;
        static constexpr qreal card = 12;
        static constexpr qreal segment = 8;
        static constexpr qreal field = 8;
    };

    struct Light {
        static QColor background();
        static QColor surface();
        static QColor sidebar();
        static QColor sunken();
        static QColor canvas();
        static QColor textPrimary();
        static QColor textSecondary();
        static QColor textMuted();
        static QColor disabled();
        static QColor line();
        static QColor controlFill();
        static QColor accent();
        static QColor accentDark();
        static QColor accentSoft();
        static QColor ok();
        static QColor danger();
        static QColor shadowColor();
        struct Shadow {
            static QColor level2();
        };
    };

    struct Launcher {
        struct Spacing {
            static constexpr qreal buttonHorizontal = 18;
        };
        static constexpr qreal controlMinHeight = 46;
    };

    // The colour at opacity x: its own opacity multiplied by x.
    static QColor withOpacity(const QColor& color, qreal x);
};

}  // namespace brivel
