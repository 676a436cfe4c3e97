/*
 * Loads a shared library once and looks up one entry symbol, recording why each candidate failed.
 * `entry` runs `open` through `call_once`. `open` tries the candidates in order and stops at the
 * first that has the symbol. It then marks the attempt done and runs the callbacks queued by
 * `whenTried`.
 */
#include "RenderEngine/ModuleLibrary.h"

#include "Foundation/FileLog.h"

#include <cstdlib>
#include <filesystem>

#include <dlfcn.h>

namespace brivel {
namespace {

std::vector<std::filesystem::path> candidates(const ModuleLibrary::Place& place) {
    // A non-empty environment variable is the only candidate.
    if (const char* chosen = std::getenv(place.variable); chosen && *chosen) return {chosen};
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    // The installed path is taken relative to the executable's folder.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path installed = place.installed;
    if (!error && !installed.empty()) paths.push_back((executable.parent_path() / installed).lexically_normal());
    if (const std::filesystem::path built = place.built; !built.empty()) paths.push_back(built);
    return paths;
}

}  // namespace

void ModuleLibrary::open() {
    std::string reasons;
    const auto add = [&reasons](const std::string& why) { reasons += (reasons.empty() ? "" : "; ") + why; };
    for (const std::filesystem::path& path : candidates(place)) {
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            add(path.string() + ": no such file");
            continue;
        }
        // RTLD_NOW makes unresolved symbols fail here rather than at first call.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            add(why ? std::string(why) : path.string() + ": cannot open");
            continue;
        }
        if (void* entry = dlsym(handle, place.entry)) {
            found = entry;
            break;
        }
        add(path.string() + ": not Brivel's " + place.description);
        // A library whose entry was found is not closed, so `found` stays usable.
        dlclose(handle);
    }
    if (!found) {
        reason = "cannot open the " + std::string(place.description) + " " + place.fileName + " (" +
                 (reasons.empty() ? std::string("not built") : reasons) + ")";
        FileLog::log("ModuleLoader: " + reason);
    }
    std::vector<std::function<void()>> told;
    {
        const std::lock_guard lock(waitersLock);
        // Setting `tried` under the lock means a concurrent `whenTried` either queues before the
        // swap or sees true. The callbacks run after the lock is released, so they may call
        // `whenTried` again.
        tried.store(true, std::memory_order_release);
        told.swap(waiters);
    }
    for (auto& done : told) done();
}

void* ModuleLibrary::entry() {
    std::call_once(opening, [this] { open(); });
    return found;
}

std::optional<std::string> ModuleLibrary::failure() const {
    // The acquire pairs with the release in `open`, so `reason` is visible once `tried` reads
    // true.
    if (!tried.load(std::memory_order_acquire) || found) return std::nullopt;
    return reason;
}

void ModuleLibrary::whenTried(std::function<void()> done) {
    {
        const std::lock_guard lock(waitersLock);
        if (!tried.load(std::memory_order_acquire)) {
            waiters.push_back(std::move(done));
            return;
        }
    }
    // Once tried, the callback runs at once on the caller's thread.
    done();
}

}  // namespace brivel
