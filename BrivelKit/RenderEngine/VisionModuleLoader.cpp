/*
 * Opens the vision shared library through one function-local ModuleLibrary and turns its entry
 * symbol into a VisionModule pointer. load(), failure() and whenTried() all forward to that same
 * library object, so a load() on a worker leaves module() only the call of the entry function.
 */
#include "RenderEngine/VisionModuleLoader.h"

#include "RenderEngine/ModuleLibrary.h"

#ifndef BRIVEL_VISION_MODULE_INSTALLED
#define BRIVEL_VISION_MODULE_INSTALLED ""
#endif
#ifndef BRIVEL_VISION_MODULE_BUILT
#define BRIVEL_VISION_MODULE_BUILT ""
#endif

namespace brivel {
namespace {

ModuleLibrary& library() {
    static ModuleLibrary l({"picture module", "libbrivel-vision.so", "BRIVEL_VISION_MODULE",
                            BRIVEL_VISION_MODULE_INSTALLED, BRIVEL_VISION_MODULE_BUILT, visionModuleEntryName,
                            "VisionModuleLoader"});
    return l;
}

}  // namespace

const VisionModule* VisionModuleLoader::module() {
    // A function-local static is initialised once even when threads call module() together, so the
    // entry runs at most once and a null result stays null for the process.
    static const VisionModule* const opened = [] {
        void* entry = library().entry();
        return entry ? reinterpret_cast<VisionModuleEntry>(entry)() : nullptr;
    }();
    return opened;
}

void VisionModuleLoader::load() { (void)library().entry(); }

std::optional<std::string> VisionModuleLoader::failure() {
    return library().failure();
}

void VisionModuleLoader::whenTried(std::function<void()> done) {
    library().whenTried(std::move(done));
}

}  // namespace brivel
