/*
 * Defines the palette functions declared by Theme through a local macro. Each returns a colour
 * built from hexadecimal text or RGB components, and the opacity helper derives translucent
 * colours such as the shadows. The macro is undefined right after the last colour so that no code
 * after it can use it.
 */
#include "BrivelApp/InterfaceKit/Theme.h"

#include "BrivelApp/InterfaceKit/Color.h"

namespace brivel {

// Each colour is made once, on first use, under the compiler's thread-safe static guard.
#define BRIVEL_THEME_COLOR(function, expression) \
    QColor function() {                          \
        static const QColor value = expression;  \
        return value;                            \
    }

// Theme::accent and Theme::danger are built from the same text as Light::accent and Light::danger,
// but each function caches its own value.
BRIVEL_THEME_COLOR(Theme::accent, Color::fromHex(u"#D92D50"))
BRIVEL_THEME_COLOR(Theme::danger, Color::fromHex(u"#B91C1C"))
BRIVEL_THEME_COLOR(Theme::amber, Color::fromHex(u"#C77A13"))

BRIVEL_THEME_COLOR(Theme::Light::background, Color::fromHex(u"#F8F9FB"))
BRIVEL_THEME_COLOR(Theme::Light::surface, QColor::fromRgbF(1, 1, 1, 1))
BRIVEL_THEME_COLOR(Theme::Light::sidebar, Color::fromHex(u"#EEF0F4"))
BRIVEL_THEME_COLOR(Theme::Light::sunken, Color::fromHex(u"#EEF0F4"))
BRIVEL_THEME_COLOR(Theme::Light::canvas, Color::fromHex(u"#E4E7ED"))
BRIVEL_THEME_COLOR(Theme::Light::textPrimary, Color::fromHex(u"#17171A"))
BRIVEL_THEME_COLOR(Theme::Light::textSecondary, Color::fromHex(u"#5A5C62"))
BRIVEL_THEME_COLOR(Theme::Light::textMuted, Color::fromHex(u"#656B77"))
BRIVEL_THEME_COLOR(Theme::Light::disabled, Color::fromHex(u"#A4A6AC"))
BRIVEL_THEME_COLOR(Theme::Light::line, Color::fromHex(u"#DDE1E8"))
BRIVEL_THEME_COLOR(Theme::Light::controlFill, Color::fromHex(u"#EEF0F4"))
BRIVEL_THEME_COLOR(Theme::Light::accent, Color::fromHex(u"#D92D50"))
BRIVEL_THEME_COLOR(Theme::Light::accentDark, Color::fromHex(u"#BE123C"))
BRIVEL_THEME_COLOR(Theme::Light::accentSoft, Color::fromHex(u"#FDE7EC"))
BRIVEL_THEME_COLOR(Theme::Light::ok, Color::fromHex(u"#15803D"))
BRIVEL_THEME_COLOR(Theme::Light::danger, Color::fromHex(u"#B91C1C"))
BRIVEL_THEME_COLOR(Theme::Light::shadowColor,
                   Theme::withOpacity(QColor::fromRgbF(15 / 255.0, 23 / 255.0, 42 / 255.0, 1), 0.1))
BRIVEL_THEME_COLOR(Theme::Light::Shadow::level2, Theme::withOpacity(QColor::fromRgbF(0, 0, 0, 1), 0.12))

#undef BRIVEL_THEME_COLOR

QColor Theme::withOpacity(const QColor& color, qreal x) {
    // An opacity factor outside 0...1 (or not a number) is held to the nearest end, 0 for NaN.
    const qreal factor = x >= 0 ? (x <= 1 ? x : 1) : 0;
    // Works on a copy, so the caller's colour is untouched; only the copy's alpha changes and its
    // RGB stays the same.
    QColor result = color;
    // Multiplies the alpha rather than replacing it: a colour already at alpha 0.5 given x = 0.2
    // ends at 0.1, and x = 1 leaves it unchanged.
    result.setAlphaF(float(color.alphaF() * factor));
    return result;
}

}  // namespace brivel
