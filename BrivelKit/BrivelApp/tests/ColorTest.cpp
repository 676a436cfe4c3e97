/*
 * Checks the colour helpers the interface relies on: Color::fromHex turning hex text into colours,
 * Color::spokenName naming colours in English and Russian, and the Theme palette with its opacity
 * helper. Each table-driven test runs its cases through one loop, and SCOPED_TRACE or a streamed
 * hex code names the failing case. Parsed colours are compared through the local Rgba struct, so a
 * failure prints all four channels. The palette test gathers every swatch list the application
 * shows. For each locale, it requires names that carry no hex code or digit and never repeat
 * within a palette.
 */
#include "BrivelApp/InterfaceKit/Color.h"
#include "BrivelApp/InterfaceKit/Theme.h"
#include "BrivelApp/Inspectors/BackgroundSectionModel.h"
#include "BrivelApp/Inspectors/CameraSectionModel.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolColor.h"
#include "BrivelApp/RecordingControl/BackgroundPickerModel.h"

#include <QRegularExpression>
#include <set>

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Four integer channels with defaulted equality, so EXPECT_EQ compares a whole colour at once and
// prints it through the operator<< below.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Flattens a QColor into its 0 to 255 channels, the form every expected value in this file uses.
Rgba components(const QColor& c) { return {c.red(), c.green(), c.blue(), c.alpha()}; }

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Three digits double each nibble, so "#0F8" gives 0, 0xFF = 255 and 0x88 = 136. Eight digits put
// alpha first, so "#80FF0000" is alpha 0x80 = 128 over pure red. A repeated or embedded "#" still
// parses as white, while other lengths and non-hex text fall back to opaque black.
TEST(Color, FromHexReadsTheThreeFormsAndFallsBackToOpaqueBlack) {
    struct Case {
        const char16_t* text;
        Rgba expected;
    };
    const Rgba black{0, 0, 0, 255};
    const Case cases[] = {
        {u"#D92D50", {217, 45, 80, 255}},
        {u"D92D50", {217, 45, 80, 255}},
        {u"  #d92d50\n", {217, 45, 80, 255}},
        {u"#FFF", {255, 255, 255, 255}},
        {u"#0F8", {0, 255, 136, 255}},
        {u"#80FF0000", {255, 0, 0, 128}},
        {u"##FFFFFF", {255, 255, 255, 255}},
        {u"FF#FF#FF", {255, 255, 255, 255}},
        {u"", black},
        {u"#", black},
        {u"F", black},
        {u"FF", black},
        {u"#FFFF", black},
        {u"FFFFF", black},
        {u"#FFFFFFF", black},
        {u"FFFFFFFFF", black},
        {u"GGGGGG", black},
        // Six characters, read up to the first non-digit: the value 0x12.
        {u"12zz34", {0, 0, 18, 255}},
        // Eight characters; "0x" is a prefix, so the value is 0xFFFFFF with opacity 0.
        {u"0xFFFFFF", {255, 255, 255, 0}},
        // Counted in characters, not in code units: "é" (e + combining accent) is one character,
        // so the form is RGB, read from the digits "abe".
        {u"ab\u0065\u0301", {0xA * 17, 0xB * 17, 0xE * 17, 255}},
        // White space left after the "#" counts as a character and is skipped when reading.
        {u"# FFFFF", {0x0F, 255, 255, 255}},
    };
    // Built with fromUtf16 so that the combining accent in one case reaches fromHex as its own
    // code unit.
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const QColor color = Color::fromHex(text);
        // Even the fallback must be a valid colour in RGB spec, never an invalid QColor.
        EXPECT_TRUE(color.isValid());
        EXPECT_EQ(color.spec(), QColor::Rgb);
        EXPECT_EQ(components(color), c.expected);
    }
}

// Swatches are read out by name, in the interface language, never as hex codes.
TEST(Color, SpokenNamesSayTheFamilyAndShadeInEitherLanguage) {
    struct Case {
        const char* hex;
        const char* english;
        const char* russian;
    };
    // #1a1a2e is named after its palette entry, while #1a1a2f, one blue step away, falls back to
    // the general family and shade.
    const Case cases[] = {
        {"#000000", "black", "чёрный"},
        {"#FFFFFF", "white", "белый"},
        {"#f5f5f6", "white", "белый"},
        {"#3d3d3e", "dark gray", "тёмно-серый"},
        {"#d4d4d5", "light gray", "светло-серый"},
        {"#1a1a2e", "midnight blue", "полуночно-синий"},  // a palette's own name
        {"#1a1a2f", "dark blue", "тёмно-синий"},
        {"#54a0ff", "cornflower blue", "васильковый"},
        {"#3b82f6", "blue", "синий"},
        {"#F43F5E", "red", "красный"},
        {"#feca57", "yellow", "жёлтый"},
        {"#00d2d3", "teal", "бирюзовый"},
        {"#1dd1a1", "mint", "мятный"},
        {"#22c55e", "green", "зелёный"},
        {"#5f27cd", "purple", "фиолетовый"},
        {"#ff9ff3", "light pink", "светло-розовый"},
        {"#8B4513", "brown", "коричневый"},
    };
    for (const Case& c : cases) {
        const QColor color = Color::fromHex(QString::fromLatin1(c.hex));
        EXPECT_EQ(Color::spokenName(color, "en"), QString::fromUtf8(c.english)) << c.hex;
        EXPECT_EQ(Color::spokenName(color, "ru"), QString::fromUtf8(c.russian)) << c.hex;
    }
}

// Within each palette a screen reader tells every colour apart, by a name and not a code.
TEST(Color, EveryPaletteNamesItsColoursApart) {
    QStringList drawing;
    // The drawing palette stores std::string hex codes, converted here so all four palettes share
    // the QStringList shape the loop reads.
    for (const RecordingToolColor& colour : RecordingToolColor::palette()) drawing << QString::fromStdString(colour.hex);
    QStringList gradientEnds;
    for (const auto& [from, to] : BackgroundSectionModel::presetGradients()) gradientEnds << from << to;
    const std::pair<const char*, QStringList> palettes[] = {
        {"background", BackgroundSectionModel::swatchColors()},
        {"camera", CameraSectionModel::colorSwatches()},
        {"recording picker", BackgroundPickerModel::swatchColors()},
        {"drawing", drawing},
    };
    // Any '#' or digit in a spoken name means a code leaked into what the screen reader says.
    static const QRegularExpression code(QStringLiteral("[#0-9]"));
    for (const auto& [palette, colours] : palettes) {
        for (const char* locale : {"en", "ru"}) {
            SCOPED_TRACE(std::string(palette) + " in " + locale);
            // Created fresh for each palette and locale, so names may repeat across palettes but
            // not within one; insert().second is false on a repeat.
            std::set<QString> names;
            for (const QString& hex : colours) {
                const QString spoken = Color::spokenName(Color::fromHex(hex), QString::fromLatin1(locale));
                EXPECT_FALSE(spoken.contains(code)) << hex.toStdString() << " reads " << spoken.toStdString();
                EXPECT_TRUE(names.insert(spoken).second) << hex.toStdString() << " shares the name " << spoken.toStdString();
            }
        }
    }
    // Gradient presets differ in at least one end's name.
    std::set<QString> pairs;
    // Each key joins the English names of both ends, so two presets collide only when both their
    // ends read alike.
    for (const auto& [from, to] : BackgroundSectionModel::presetGradients())
        EXPECT_TRUE(pairs.insert(Color::spokenName(Color::fromHex(from), "en") + "/" +
                                 Color::spokenName(Color::fromHex(to), "en")).second)
            << from.toStdString();
}

// Theme::accent must parse to 217, 45, 80, the same channels "#D92D50" gives above, and the Light
// accent and danger must equal the top-level ones.
TEST(Theme, PaletteMatchesItsHexDefinitionsAndShadowsAreTranslucent) {
    EXPECT_EQ(components(Theme::accent()), (Rgba{217, 45, 80, 255}));
    EXPECT_EQ(Theme::Light::accent(), Theme::accent());
    EXPECT_EQ(Theme::Light::danger(), Theme::danger());
    EXPECT_EQ(components(Theme::Light::surface()), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(components(Theme::Light::accentDark()), (Rgba{0xBE, 0x12, 0x3C, 255}));
    EXPECT_EQ(Theme::Light::sidebar(), Theme::Light::controlFill());

    const QColor shadow = Theme::Light::shadowColor();
    EXPECT_EQ(components(shadow).r, 15);
    EXPECT_EQ(components(shadow).g, 23);
    EXPECT_EQ(components(shadow).b, 42);
    // The 0.003 tolerance allows for rounding in the stored alpha.
    EXPECT_NEAR(shadow.alphaF(), 0.1, 0.003);
    EXPECT_NEAR(Theme::Light::Shadow::level2().alphaF(), 0.12, 0.003);

    EXPECT_NEAR(Theme::withOpacity(Theme::Light::accentSoft(), 0.72).alphaF(), 0.72, 0.003);
    // withOpacity multiplies the colour's own alpha: the shadow's 0.1 times 0.72 gives 0.072,
    // while accentSoft comes out at 0.72 itself.
    EXPECT_NEAR(Theme::withOpacity(shadow, 0.72).alphaF(), 0.072, 0.003);
    // A NaN opacity must give a fully transparent colour, alpha 0, rather than an undefined alpha.
    EXPECT_EQ(Theme::withOpacity(Theme::accent(), std::nan("")).alpha(), 0);
}

}  // namespace
}  // namespace brivel
