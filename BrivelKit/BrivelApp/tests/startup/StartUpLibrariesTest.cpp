// The libraries the application starts with, from the dynamic loader's own list: its engine's
// (FFmpeg, curl, the keyring's and the accessibility bus's) are the loader's, mapped and checked
// before main() as in any program, so a missing one stops the launch instead of a take or an
// export half-way; the picture module with OpenCV under it and the tempo module with FFmpeg's
// filter library are not, as they are opened after the first content (RenderEngine/ModuleLibrary.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace brivel {
namespace {

std::string loadedAtStart() {
    FILE* pipe = popen("LD_TRACE_LOADED_OBJECTS=1 '" BRIVEL_APP_BINARY "'", "r");
    if (!pipe) return {};
    std::string loaded;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) loaded.append(buffer, n);
    return pclose(pipe) == 0 ? loaded : std::string();
}

TEST(StartUpLibraries, TheLoaderMapsTheEngineLibrariesAndLeavesTheModulesForLater) {
    const std::string loaded = loadedAtStart();
    ASSERT_NE(loaded.find("libQt6Quick"), std::string::npos) << loaded;
    for (const char* library :
         {"libavformat", "libavcodec", "libavutil", "libswscale", "libswresample", "libcurl", "libsecret", "libatspi"}) {
        EXPECT_NE(loaded.find(library), std::string::npos) << library << " is not the loader's:\n" << loaded;
    }
    for (const char* library : {"libopencv", "libbrivel-vision", "libavfilter", "libbrivel-tempo"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " is mapped before main()";
}

}  // namespace
}  // namespace brivel
