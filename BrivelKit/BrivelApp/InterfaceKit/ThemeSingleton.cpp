/*
 * Implements QML's Theme singleton as thin forwarders to Theme.h: each getter returns the matching
 * Theme constant or cached colour, so QML and C++ read the same values. The singleton's
 * constructor builds its four group objects once, as QObject children. The light and launcher
 * groups in turn make their own shadow and spacing children, so Qt's parent-child ownership
 * deletes the whole tree with the singleton. The invokable helpers parse hex text through
 * Color::fromHex and scale opacity through Theme::withOpacity.
 */
#include "BrivelApp/InterfaceKit/ThemeSingleton.h"

#include "BrivelApp/InterfaceKit/Color.h"
#include "BrivelApp/InterfaceKit/InterfaceFonts.h"
#include "BrivelApp/InterfaceKit/Theme.h"

namespace brivel {

// Returns the constexpr values as qreal; they never change, which is what the CONSTANT properties
// promise.
qreal ThemeSpacing::xs() const { return Theme::Spacing::xs; }
qreal ThemeSpacing::sm() const { return Theme::Spacing::sm; }
qreal ThemeSpacing::row() const { return Theme::Spacing::row; }
qreal ThemeSpacing::md() const { return Theme::Spacing::md; }
qreal ThemeSpacing::lg() const { return Theme::Spacing::lg; }
qreal ThemeSpacing::group() const { return Theme::Spacing::group; }

qreal ThemeRadius::swatch() const { return Theme::Radius::swatch; }
qreal ThemeRadius::control() const { return Theme::Radius::control; }
qreal ThemeRadius::card() const { return Theme::Radius::card; }
qreal ThemeRadius::segment() const { return Theme::Radius::segment; }
qreal ThemeRadius::field() const { return Theme::Radius::field; }

// Read in QML as Theme.light.shadow.level2, because the shadow group hangs under the light
// palette.
QColor ThemeShadow::level2() const { return Theme::Light::Shadow::level2(); }

// The shadow group is made with this object as its parent, so it lives as long as the light group
// and the pointer that shadow() returns stays valid.
ThemeLight::ThemeLight(QObject* parent) : QObject(parent), shadowGroup(new ThemeShadow(this)) {}
QColor ThemeLight::background() const { return Theme::Light::background(); }
QColor ThemeLight::surface() const { return Theme::Light::surface(); }
QColor ThemeLight::sidebar() const { return Theme::Light::sidebar(); }
QColor ThemeLight::sunken() const { return Theme::Light::sunken(); }
QColor ThemeLight::canvas() const { return Theme::Light::canvas(); }
QColor ThemeLight::textPrimary() const { return Theme::Light::textPrimary(); }
QColor ThemeLight::textSecondary() const { return Theme::Light::textSecondary(); }
QColor ThemeLight::textMuted() const { return Theme::Light::textMuted(); }
QColor ThemeLight::disabled() const { return Theme::Light::disabled(); }
QColor ThemeLight::line() const { return Theme::Light::line(); }
QColor ThemeLight::controlFill() const { return Theme::Light::controlFill(); }
QColor ThemeLight::accent() const { return Theme::Light::accent(); }
QColor ThemeLight::accentDark() const { return Theme::Light::accentDark(); }
QColor ThemeLight::accentSoft() const { return Theme::Light::accentSoft(); }
QColor ThemeLight::ok() const { return Theme::Light::ok(); }
QColor ThemeLight::danger() const { return Theme::Light::danger(); }
QColor ThemeLight::shadowColor() const { return Theme::Light::shadowColor(); }

qreal ThemeLauncherSpacing::buttonHorizontal() const { return Theme::Launcher::Spacing::buttonHorizontal; }

// As with the light group, the spacing child is parented here and deleted with the launcher group.
ThemeLauncher::ThemeLauncher(QObject* parent) : QObject(parent), spacingGroup(new ThemeLauncherSpacing(this)) {}
qreal ThemeLauncher::controlMinHeight() const { return Theme::Launcher::controlMinHeight; }

// Each group is parented to the singleton, so deleting the singleton deletes all four together
// with their own children.
ThemeSingleton::ThemeSingleton(QObject* parent)
    : QObject(parent),
      spacingGroup(new ThemeSpacing(this)),
      radiusGroup(new ThemeRadius(this)),
      lightGroup(new ThemeLight(this)),
      launcherGroup(new ThemeLauncher(this)) {}

QColor ThemeSingleton::accent() const { return Theme::accent(); }
QColor ThemeSingleton::danger() const { return Theme::danger(); }
QColor ThemeSingleton::amber() const { return Theme::amber(); }
// Asks InterfaceFonts each time it is read, but the property is CONSTANT, so QML bindings do not
// read it again after the first time.
QString ThemeSingleton::fontFamily() const { return InterfaceFonts::interfaceFamily(); }
QString ThemeSingleton::monospacedFontFamily() const { return InterfaceFonts::monospacedFamily(); }

QColor ThemeSingleton::color(const QString& hex) const { return Color::fromHex(hex); }
// Parses the hex text first and then names the parsed colour, so two spellings that fromHex reads
// as the same colour get the same spoken name.
QString ThemeSingleton::colorName(const QString& hex, const QString& locale) const {
    return Color::spokenName(Color::fromHex(hex), locale);
}
// Through withOpacity's clamp, Theme.opacity(c, 2) gives c unchanged and Theme.opacity(c, -1)
// gives c fully transparent.
QColor ThemeSingleton::opacity(const QColor& color, qreal x) const { return Theme::withOpacity(color, x); }

}  // namespace brivel
