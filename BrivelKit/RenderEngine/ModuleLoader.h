#pragma once
// The application's module libraries, each opened once per process (ModuleLibrary): at the first
// call of module(), on the calling thread, or earlier with load() on a worker.
//  - ModuleLoader<VisionModule>: libbrivel-vision.so (VisionModule.h); BRIVEL_VISION_MODULE,
//    when set, names the module's file.
//  - ModuleLoader<TempoModule>: libbrivel-tempo.so (TempoModule.h); BRIVEL_TEMPO_MODULE, when
//    set, names the module's file.
// Any thread.

#include "RenderEngine/TempoModule.h"
#include "RenderEngine/VisionModule.h"

#include <functional>
#include <optional>
#include <string>

namespace brivel {

class ModuleLibrary;

template <typename Module>
class ModuleLoader {
public:
    ModuleLoader() = delete;

    // The module, opened now if need be; null when it cannot be (failure() then says why).
    static const Module* module();

    // Opens the module on the calling thread (a worker, ahead of the first use), unless it is open
    // or failed already; while another thread opens it, waits for that.
    static void load();

    // Why the module could not be opened: none while it is not tried yet, or it opened.
    static std::optional<std::string> failure();

    // Called once (on the thread that tried) when an attempt to open the module ends, or at once
    // when it ended already; for the screens that show what failed.
    static void whenTried(std::function<void()> done);

private:
    static ModuleLibrary& library();
};

// Where each module lies (ModuleLoader.cpp).
template <>
ModuleLibrary& ModuleLoader<VisionModule>::library();
template <>
ModuleLibrary& ModuleLoader<TempoModule>::library();

extern template class ModuleLoader<VisionModule>;
extern template class ModuleLoader<TempoModule>;

}  // namespace brivel
