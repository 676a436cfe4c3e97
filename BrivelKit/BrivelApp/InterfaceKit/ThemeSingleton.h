/*
 * Declares the QObject tree that QML's Theme singleton exposes: one root object with colour and
 * font properties and four group objects (spacing, radius, light, launcher), two of which hold a
 * further group. Every property is CONSTANT and has no notify signal, because each value comes
 * from Theme.h and does not change while the program runs. The group types are QML_ANONYMOUS, so
 * QML can read them through the singleton's properties but cannot create them by name. The
 * singleton creates the groups and owns them as QObject children.
 */
#pragma once
// QML's `Theme` singleton: the constants of Theme.h, grouped as in C++
// (Theme.light.textPrimary, Theme.spacing.md, Theme.radius.card, Theme.launcher.controlMinHeight),
// the fonts that stand in for the system font, and colour helpers for QML.

#include <QColor>
#include <QObject>
#include <QQmlEngine>

namespace brivel {

// Theme.spacing in QML; the getters return Theme::Spacing's constants, so Theme.spacing.md is 20.
class ThemeSpacing : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal xs READ xs CONSTANT)
    Q_PROPERTY(qreal sm READ sm CONSTANT)
    Q_PROPERTY(qreal row READ row CONSTANT)
    Q_PROPERTY(qreal md READ md CONSTANT)
    Q_PROPERTY(qreal lg READ lg CONSTANT)
    Q_PROPERTY(qreal group READ group CONSTANT)
public:
    using QObject::QObject;
    // Each spacing getter forwards to the constant of the same name in Theme::Spacing.
    qreal xs() const;
    qreal sm() const;
    qreal row() const;
    qreal md() const;
    qreal lg() const;
    qreal group() const;
};

// Theme.radius: corner radii from Theme::Radius. control, segment and field each return 8, but
// each is its own property.
class ThemeRadius : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal swatch READ swatch CONSTANT)
    Q_PROPERTY(qreal control READ control CONSTANT)
    Q_PROPERTY(qreal card READ card CONSTANT)
    Q_PROPERTY(qreal segment READ segment CONSTANT)
    Q_PROPERTY(qreal field READ field CONSTANT)
public:
    using QObject::QObject;
    // Each radius getter forwards to the constant of the same name in Theme::Radius.
    qreal swatch() const;
    qreal control() const;
    qreal card() const;
    qreal segment() const;
    qreal field() const;
};

// Theme.light.shadow, which holds only level2: black at alpha 0.12, from Theme::Light::Shadow.
class ThemeShadow : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor level2 READ level2 CONSTANT)
public:
    using QObject::QObject;
    // Forwards to Theme::Light::Shadow::level2, whose colour is built once and cached.
    QColor level2() const;
};

// Theme.light: the single light palette, with every colour read through Theme::Light's cached
// functions. shadow returns the child group made in the constructor.
class ThemeLight : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor sidebar READ sidebar CONSTANT)
    Q_PROPERTY(QColor sunken READ sunken CONSTANT)
    Q_PROPERTY(QColor canvas READ canvas CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted READ textMuted CONSTANT)
    Q_PROPERTY(QColor disabled READ disabled CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor controlFill READ controlFill CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentDark READ accentDark CONSTANT)
    Q_PROPERTY(QColor accentSoft READ accentSoft CONSTANT)
    Q_PROPERTY(QColor ok READ ok CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor shadowColor READ shadowColor CONSTANT)
    Q_PROPERTY(brivel::ThemeShadow* shadow READ shadow CONSTANT)
public:
    // Needs its own constructor, unlike the spacing and radius groups, because it creates
    // shadowGroup.
    explicit ThemeLight(QObject* parent = nullptr);
    // Each palette getter forwards to the Theme::Light function of the same name.
    QColor background() const;
    QColor surface() const;
    QColor sidebar() const;
    QColor sunken() const;
    QColor canvas() const;
    QColor textPrimary() const;
    QColor textSecondary() const;
    QColor textMuted() const;
    QColor disabled() const;
    QColor line() const;
    QColor controlFill() const;
    QColor accent() const;
    QColor accentDark() const;
    QColor accentSoft() const;
    QColor ok() const;
    QColor danger() const;
    QColor shadowColor() const;
    // Hands back the same child object on every call, which is what allows the property to be
    // CONSTANT.
    ThemeShadow* shadow() const { return shadowGroup; }

private:
    // Set once in the constructor, parented to this object and never reassigned.
    ThemeShadow* shadowGroup;
};

// Theme.launcher.spacing: only the launcher button's horizontal spacing, from
// Theme::Launcher::Spacing.
class ThemeLauncherSpacing : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal buttonHorizontal READ buttonHorizontal CONSTANT)
public:
    using QObject::QObject;
    // Forwards to the constant Theme::Launcher::Spacing::buttonHorizontal, which is 18.
    qreal buttonHorizontal() const;
};

// Theme.launcher: the launcher's metrics, with its spacing group nested the same way shadow sits
// inside light.
class ThemeLauncher : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(brivel::ThemeLauncherSpacing* spacing READ spacing CONSTANT)
    Q_PROPERTY(qreal controlMinHeight READ controlMinHeight CONSTANT)
public:
    // Creates spacingGroup as a child, the same way ThemeLight creates its shadow group.
    explicit ThemeLauncher(QObject* parent = nullptr);
    ThemeLauncherSpacing* spacing() const { return spacingGroup; }
    // Forwards to Theme::Launcher::controlMinHeight, which is 46.
    qreal controlMinHeight() const;

private:
    // A child of this object, created in the constructor and never reassigned.
    ThemeLauncherSpacing* spacingGroup;
};

// Registered as the QML singleton Theme; with QML_SINGLETON and a default constructor, the QML
// engine creates the instance.
class ThemeSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(brivel::ThemeSpacing* spacing READ spacing CONSTANT)
    Q_PROPERTY(brivel::ThemeRadius* radius READ radius CONSTANT)
    Q_PROPERTY(brivel::ThemeLight* light READ light CONSTANT)
    Q_PROPERTY(brivel::ThemeLauncher* launcher READ launcher CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString monospacedFontFamily READ monospacedFontFamily CONSTANT)
public:
    // The parent defaults to nullptr, which lets the QML engine build the singleton with no
    // arguments.
    explicit ThemeSingleton(QObject* parent = nullptr);

    // Top-level colours that mirror Theme::accent, danger and amber and sit outside the light
    // palette.
    QColor accent() const;
    QColor danger() const;
    QColor amber() const;
    // The group getters return the owned child objects made in the constructor, the same pointer
    // on every call.
    ThemeSpacing* spacing() const { return spacingGroup; }
    ThemeRadius* radius() const { return radiusGroup; }
    ThemeLight* light() const { return lightGroup; }
    ThemeLauncher* launcher() const { return launcherGroup; }
    // Family names from InterfaceFonts, meant for font.family on QML text.
    QString fontFamily() const;
    QString monospacedFontFamily() const;

    // A colour stored or chosen as hexadecimal text (Color::fromHex).
    Q_INVOKABLE QColor color(const QString& hex) const;
    // What a screen reader calls the colour written as `hex`, in `locale` (Color::spokenName).
    Q_INVOKABLE QString colorName(const QString& hex, const QString& locale) const;
    // The colour with its opacity multiplied by x.
    Q_INVOKABLE QColor opacity(const QColor& color, qreal x) const;

private:
    // Each of the four group pointers is set once in the constructor with this object as parent
    // and is freed by QObject's child deletion.
    ThemeSpacing* spacingGroup;
    ThemeRadius* radiusGroup;
    ThemeLight* lightGroup;
    ThemeLauncher* launcherGroup;
};

}  // namespace brivel
