/*
 * Checks the icon set and the QML item that draws it. Every listed name must render as a valid SVG
 * with a 24 by 24 view box at four font weights, and the stroke width must follow the weight. A
 * name outside the set gives the placeholder's bytes. The BrivelSymbol item must draw a named icon
 * in its colour at its size and report through found whether the name resolved.
 */
#include "BrivelApp/InterfaceKit/SymbolIcons.h"
#include "QmlFixture.h"

#include <QFont>
#include <QSvgRenderer>

#include <gtest/gtest.h>

namespace brivel {
namespace {

// The set must hold at least 20 names, including the three required ones.
TEST(SymbolIcons, EveryIconIsAValidSquareSvgAtEveryWeight) {
    const QStringList names = SymbolIcons::names();
    ASSERT_GE(names.size(), 20);
    for (const char* required : {"xmark", "xmark.circle.fill", "questionmark.square.dashed"}) {
        EXPECT_TRUE(names.contains(QLatin1String(required))) << required;
    }
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        for (int weight : {int(QFont::Normal), int(QFont::Medium), int(QFont::DemiBold), int(QFont::Bold)}) {
            QSvgRenderer renderer(SymbolIcons::svg(name, weight));
            EXPECT_TRUE(renderer.isValid());
            // Every icon draws on the same 24 by 24 square, whatever its weight.
            EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 24, 24));
        }
    }
    // Medium draws 1.75 wide, Bold 2.3.
    EXPECT_TRUE(SymbolIcons::svg(QStringLiteral("xmark"), QFont::Medium).contains("stroke-width=\"1.75\""));
    EXPECT_TRUE(SymbolIcons::svg(QStringLiteral("xmark"), QFont::Bold).contains("stroke-width=\"2.3\""));
}

TEST(SymbolIcons, UnknownAndMalformedNamesGiveThePlaceholder) {
    const QByteArray placeholder = SymbolIcons::svg(SymbolIcons::placeholderName(), QFont::Normal);
    // Besides unknown names, the empty name, a path, a name in the wrong case and names with a
    // slash or a leading dot are all refused.
    for (const char* name : {"no.such.symbol", "", "../translations/Localizable.en", "XMARK", "xmark/", ".xmark"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SymbolIcons::contains(QString::fromLatin1(name)));
        EXPECT_EQ(SymbolIcons::svg(QString::fromLatin1(name), QFont::Normal), placeholder);
    }
}

using SymbolImage = test::QmlFixture;

TEST_F(SymbolImage, DrawsTheIconInItsColourAtItsSize) {
    load(QStringLiteral("BrivelSymbol { name: \"stop.fill\"; size: 24; color: \"#D92D50\" }"));
    EXPECT_EQ(root->implicitWidth(), 24);
    EXPECT_EQ(root->implicitHeight(), 24);
    // found reports whether the name matched an icon.
    EXPECT_TRUE(read<bool>(root, "found"));
    EXPECT_TRUE(test::colorNear(pixelAt(root, {12, 12}), QColor(0xD9, 0x2D, 0x50)));
    // A corner pixel outside the shape stays the background colour.
    EXPECT_TRUE(test::colorNear(pixelAt(root, {1, 1}), Qt::white));  // outside the shape

    root->setProperty("name", QStringLiteral("no.such.symbol"));
    // An unknown name set later turns found off.
    EXPECT_FALSE(read<bool>(root, "found"));
}

}  // namespace
}  // namespace brivel
