/*
 * Gives process-wide access to the tempo module through one lazily built ModuleLibrary. module()
 * caches what the library's entry returns; load() and failure() only forward to the library.
 */
#include "RenderEngine/TempoModuleLoader.h"

#include "RenderEngine/ModuleLibrary.h"

#ifndef BRIVEL_TEMPO_MODULE_INSTALLED
#define BRIVEL_TEMPO_MODULE_INSTALLED ""
#endif
#ifndef BRIVEL_TEMPO_MODULE_BUILT
#define BRIVEL_TEMPO_MODULE_BUILT ""
#endif

namespace brivel {
namespace {

ModuleLibrary& library() {
    static ModuleLibrary l({"tempo module", "libbrivel-tempo.so", "BRIVEL_TEMPO_MODULE", BRIVEL_TEMPO_MODULE_INSTALLED,
                            BRIVEL_TEMPO_MODULE_BUILT, tempoModuleEntryName, "TempoModuleLoader"});
    return l;
}

}  // namespace

const TempoModule* TempoModuleLoader::module() {
    // This is initialised once under the language's static-initialisation rule, so concurrent
    // first calls wait for it. If the entry is null, null stays cached for the process.
    static const TempoModule* const opened = [] {
        void* entry = library().entry();
        return entry ? reinterpret_cast<TempoModuleEntry>(entry)() : nullptr;
    }();
    return opened;
}

void TempoModuleLoader::load() { (void)library().entry(); }

std::optional<std::string> TempoModuleLoader::failure() {
    return library().failure();
}

}  // namespace brivel
