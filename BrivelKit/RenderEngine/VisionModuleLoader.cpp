#include "RenderEngine/VisionModuleLoader.h"

#include "Foundation/FileLog.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>

#ifndef BRIVEL_VISION_MODULE_INSTALLED
#define BRIVEL_VISION_MODULE_INSTALLED ""
#endif
#ifndef BRIVEL_VISION_MODULE_BUILT
#define BRIVEL_VISION_MODULE_BUILT ""
#endif

namespace brivel {
namespace {

struct State {
    std::once_flag opening;
    std::atomic<bool> tried{false};
    const VisionModule* module = nullptr;  // written before `tried`
    std::string failure;                   // written before `tried`
    std::mutex waitersLock;
    std::vector<std::function<void()>> waiters;
};

State& state() {
    static State s;
    return s;
}

std::vector<std::filesystem::path> candidates() {
    if (const char* chosen = std::getenv("BRIVEL_VISION_MODULE"); chosen && *chosen) return {chosen};
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path installed = BRIVEL_VISION_MODULE_INSTALLED;
    if (!error && !installed.empty())
        paths.push_back((executable.parent_path() / installed).lexically_normal());
    if (const std::filesystem::path built = BRIVEL_VISION_MODULE_BUILT; !built.empty()) paths.push_back(built);
    return paths;
}

void open() {
    State& s = state();
    std::string reasons;
    for (const std::filesystem::path& path : candidates()) {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            reasons += (reasons.empty() ? "" : "; ") + path.string() + ": no such file";
            continue;
        }
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            reasons += (reasons.empty() ? "" : "; ") + std::string(why ? why : path.string() + ": cannot open");
            continue;
        }
        const auto entry = reinterpret_cast<VisionModuleEntry>(dlsym(handle, visionModuleEntryName));
        if (!entry) {
            reasons += (reasons.empty() ? "" : "; ") + path.string() + ": not Brivel's picture module";
            dlclose(handle);
            continue;
        }
        s.module = entry();
        break;
    }
    if (!s.module) {
        s.failure = "cannot open the picture module libbrivel-vision.so (" +
                    (reasons.empty() ? std::string("not built") : reasons) + ")";
        FileLog::log("VisionModuleLoader: " + s.failure);
    }
    std::vector<std::function<void()>> waiters;
    {
        const std::lock_guard lock(s.waitersLock);
        s.tried.store(true, std::memory_order_release);
        waiters.swap(s.waiters);
    }
    for (auto& done : waiters) done();
}

}  // namespace

const VisionModule* VisionModuleLoader::module() {
    State& s = state();
    std::call_once(s.opening, open);
    return s.module;
}

void VisionModuleLoader::loadInBackground() {
    if (state().tried.load(std::memory_order_acquire)) return;
    std::thread([] { module(); }).detach();
}

std::optional<std::string> VisionModuleLoader::failure() {
    State& s = state();
    if (!s.tried.load(std::memory_order_acquire) || s.module) return std::nullopt;
    return s.failure;
}

void VisionModuleLoader::whenTried(std::function<void()> done) {
    State& s = state();
    {
        const std::lock_guard lock(s.waitersLock);
        if (!s.tried.load(std::memory_order_acquire)) {
            s.waiters.push_back(std::move(done));
            return;
        }
    }
    done();
}

}  // namespace brivel
