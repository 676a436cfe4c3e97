// The scene graph's renderer: software where OpenGL could only be Mesa's software rasterizer, Qt's
// choice where there is a graphics device or the environment names a renderer.
#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace brivel {
namespace {

TEST(QmlEngineSetup, DrawsInSoftwareOnlyWithoutAGraphicsDeviceOrWhenMesaIsToldTo) {
    QTemporaryDir folder;
    const std::filesystem::path withGpu = folder.filePath(QStringLiteral("gpu")).toStdString();
    const std::filesystem::path displayOnly = folder.filePath(QStringLiteral("display")).toStdString();
    const std::filesystem::path none = folder.filePath(QStringLiteral("none")).toStdString();  // no /dev/dri at all
    std::filesystem::create_directories(withGpu);
    std::filesystem::create_directories(displayOnly);
    for (const char* name : {"card0", "renderD128"}) std::ofstream(withGpu / name);
    std::ofstream(displayOnly / "card0");  // a display controller with no render node

    struct Case {
        const char* name;
        std::filesystem::path devices;
        std::vector<std::pair<const char*, const char*>> variables;
        bool software;
    };
    const Case cases[] = {
        {"a render node", withGpu, {}, false},
        {"no device folder", none, {}, true},
        {"a display controller only", displayOnly, {}, true},
        {"Mesa told to rasterize in software", withGpu, {{"LIBGL_ALWAYS_SOFTWARE", "true"}}, true},
        {"Mesa told not to, with a render node", withGpu, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, false},
        {"the renderer named", none, {{"QT_QUICK_BACKEND", "rhi"}}, false},
        {"the graphics interface named", none, {{"QSG_RHI_BACKEND", "opengl"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment;
        for (const auto& [variable, value] : c.variables) environment.insert(variable, value);
        EXPECT_EQ(QmlEngineSetup::drawsInSoftware(c.devices, environment), c.software);
    }
}

}  // namespace
}  // namespace brivel
