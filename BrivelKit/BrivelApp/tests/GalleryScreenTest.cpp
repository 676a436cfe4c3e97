// The gallery window on a real X display: it loads, draws, and its picture is kept as
// brivel-gallery.png in the build folder for a person to look at.
#include "GalleryWindow.h"
#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"

#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)
Q_IMPORT_QML_PLUGIN(BrivelGalleryPlugin)

namespace brivel {
namespace {

TEST(GalleryScreen, RendersEveryPieceOfTheKitOnAnXDisplay) {
    if (qEnvironmentVariableIsEmpty("BRIVEL_TEST_ENV")) GTEST_SKIP() << "needs scripts/test-env (an X display)";
    int argc = 1;
    char name[] = "BrivelAppScreenTests";
    char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    ASSERT_TRUE(QmlEngineSetup::prepareApplication().ok());

    QString error;
    const auto gallery = GalleryWindow::open(error);
    ASSERT_TRUE(gallery) << error.toStdString();
    const QImage image = gallery->showAndCapture();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), gallery->window()->size() * gallery->window()->devicePixelRatio());
    ASSERT_TRUE(image.save(QStringLiteral(BRIVEL_SCREENSHOT_PATH)));

    // The picture is the page background with drawn content, not an empty or black window.
    const QColor background = image.pixelColor(image.width() - 4, image.height() - 4);
    EXPECT_EQ(background, QColor(0xF8, 0xF9, 0xFB));
    int accentPixels = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - 217) < 6 && std::abs(c.green() - 45) < 6 && std::abs(c.blue() - 80) < 6) ++accentPixels;
        }
    }
    EXPECT_GT(accentPixels, 200) << "the accent-coloured buttons are missing";
}

}  // namespace
}  // namespace brivel
