#pragma once
// Opens libbrivel-vision.so (VisionModule.h) once per process (ModuleLibrary): at the first call
// of module(), on the calling thread, or earlier with load() on a worker. BRIVEL_VISION_MODULE,
// when set, names the module's file. Any thread.

#include "RenderEngine/VisionModule.h"

#include <functional>
#include <optional>
#include <string>

namespace brivel {

struct VisionModuleLoader {
    // The module, opened now if need be; null when it cannot be (failure() then says why).
    static const VisionModule* module();

    // Opens the module on the calling thread (a worker, ahead of the first use), unless it is open
    // or failed already; while another thread opens it, waits for that.
    static void load();

    // Why the module could not be opened: none while it is not tried yet, or it opened.
    static std::optional<std::string> failure();

    // Called once (on the thread that tried) when an attempt to open the module ends, or at once
    // when it ended already; for the screens that show what failed.
    static void whenTried(std::function<void()> done);
};

}  // namespace brivel
