#pragma once
// One of the application's module libraries (libbrivel-<name>.so: an interface of ours, reached
// through one extern "C" entry), opened once per process: at the first call of entry(), on the
// calling thread (the application calls it early on a worker). It looks in turn at the file an
// environment variable names when set, beside the running executable as `cmake --install` lays it
// out (<prefix>/<libdir>/brivel/ from <prefix>/<bindir>/), and in the build tree it was built in.
// Any thread.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

class ModuleLibrary {
public:
    struct Place {
        const char* description;  // for the failure: "picture module"
        const char* fileName;     // "libbrivel-vision.so"
        const char* variable;     // the environment variable that names the file to open instead
        const char* installed;    // the file relative to the executable's folder; empty: none
        const char* built;        // the file in the build tree; empty: none
        const char* entry;        // the entry's name
    };

    explicit ModuleLibrary(Place place) : place(place) {}
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // The entry's address, the library opened now if need be; null when it cannot be opened
    // (failure() then says why).
    void* entry();

    // Why the library could not be opened: none while it is not tried yet, or it opened.
    std::optional<std::string> failure() const;

    // Called once (on the thread that tried) when an attempt to open the library ends, or at once
    // when it ended already.
    void whenTried(std::function<void()> done);

private:
    void open();

    const Place place;
    std::once_flag opening;
    std::atomic<bool> tried{false};
    void* found = nullptr;  // written before `tried`
    std::string reason;     // written before `tried`
    std::mutex waitersLock;
    std::vector<std::function<void()>> waiters;
};

}  // namespace brivel
