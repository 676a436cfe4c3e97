#pragma once
// Opens libbrivel-tempo.so (TempoModule.h) once per process (ModuleLibrary): at the first call of
// module(), on the calling thread, or earlier with load() on a worker. BRIVEL_TEMPO_MODULE, when
// set, names the module's file. Any thread.

#include "RenderEngine/TempoModule.h"

#include <optional>
#include <string>

namespace brivel {

struct TempoModuleLoader {
    // The module, opened now if need be; null when it cannot be (failure() then says why).
    static const TempoModule* module();

    // Opens the module on the calling thread (a worker, ahead of the first use), unless it is open
    // or failed already; while another thread opens it, waits for that.
    static void load();

    // Why the module could not be opened: none while it is not tried yet, or it opened.
    static std::optional<std::string> failure();
};

}  // namespace brivel
