/*
 * Gives each module type its own ModuleLibrary, built on first use from a Place naming where its
 * file may lie, and routes every static call of ModuleLoader to it. module() calls the library's
 * entry once per process and keeps what it returns. The BRIVEL_*_INSTALLED and BRIVEL_*_BUILT
 * macros fall back to empty strings, which a Place reads as no such location. The explicit
 * instantiations at the end define the members that the header's extern template declarations
 * promise.
 */
#include "RenderEngine/ModuleLoader.h"

#include "RenderEngine/ModuleLibrary.h"

#ifndef BRIVEL_VISION_MODULE_INSTALLED
// An empty string tells ModuleLibrary that there is no installed location to look at.
#define BRIVEL_VISION_MODULE_INSTALLED ""
#endif
#ifndef BRIVEL_VISION_MODULE_BUILT
#define BRIVEL_VISION_MODULE_BUILT ""
#endif
#ifndef BRIVEL_TEMPO_MODULE_INSTALLED
#define BRIVEL_TEMPO_MODULE_INSTALLED ""
#endif
#ifndef BRIVEL_TEMPO_MODULE_BUILT
#define BRIVEL_TEMPO_MODULE_BUILT ""
#endif

namespace brivel {

template <>
ModuleLibrary& ModuleLoader<VisionModule>::library() {
    // A function-local static, so it is built once, on the first call from any thread.
    static ModuleLibrary l({"picture module", "libbrivel-vision.so", "BRIVEL_VISION_MODULE",
                            BRIVEL_VISION_MODULE_INSTALLED, BRIVEL_VISION_MODULE_BUILT, visionModuleEntryName});
    return l;
}

template <>
ModuleLibrary& ModuleLoader<TempoModule>::library() {
    static ModuleLibrary l({"tempo module", "libbrivel-tempo.so", "BRIVEL_TEMPO_MODULE", BRIVEL_TEMPO_MODULE_INSTALLED,
                            BRIVEL_TEMPO_MODULE_BUILT, tempoModuleEntryName});
    return l;
}

template <typename Module>
const Module* ModuleLoader<Module>::module() {
    // Runs once. The entry is a function returning the module, so it is called and its result
    // kept. When the library cannot be opened the result stays null for the rest of the process.
    static const Module* const opened = [] {
        void* entry = library().entry();
        return entry ? reinterpret_cast<const Module* (*)()>(entry)() : nullptr;
    }();
    return opened;
}

template <typename Module>
void ModuleLoader<Module>::load() {
    (void)library().entry();
}

template <typename Module>
std::optional<std::string> ModuleLoader<Module>::failure() {
    return library().failure();
}

template <typename Module>
void ModuleLoader<Module>::whenTried(std::function<void()> done) {
    library().whenTried(std::move(done));
}

// Explicit instantiations, so other files can link against these members without seeing their
// definitions.
template class ModuleLoader<VisionModule>;
template class ModuleLoader<TempoModule>;

}  // namespace brivel
