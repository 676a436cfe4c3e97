// The gallery window on a real X display: it loads, draws, and its picture is kept as
// brivel-gallery.png in the build folder for a person to look at.
#include "GalleryWindow.h"
#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"

#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <string_view>
#include <vector>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)
Q_IMPORT_QML_PLUGIN(BrivelGalleryPlugin)

namespace brivel {
namespace {

// Mesa's GL driver is loaded when the window first draws and unloaded again when the display
// closes; what the driver allocated for itself stays behind, owned by nothing, and the leak
// checker reports it from a module it can no longer name. Kept loaded until the process ends,
// as in any process that keeps its display, that memory stays the driver's.
void keepGraphicsDriversLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const std::string_view name = info->dlpi_name;
            if (name.ends_with("_dri.so")) static_cast<std::vector<std::string>*>(found)->emplace_back(name);
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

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
    keepGraphicsDriversLoaded();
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
