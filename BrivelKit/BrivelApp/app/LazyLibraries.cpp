#include "LazyLibraries.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>

// The stubs' tables and the resolver they call carry their target's name (LazyLibraries.cmake).
#define BRIVEL_LAZY_JOIN2(a, b) a##b
#define BRIVEL_LAZY_JOIN(a, b) BRIVEL_LAZY_JOIN2(a, b)
#define BRIVEL_LAZY(name) BRIVEL_LAZY_JOIN(BRIVEL_LAZY_PREFIX, name)
#define brivel_lazy_slots BRIVEL_LAZY(_slots)
#define brivel_lazy_names BRIVEL_LAZY(_names)
#define brivel_lazy_libraries BRIVEL_LAZY(_libraries)
#define brivel_lazy_count BRIVEL_LAZY(_count)
#define brivel_lazy_resolve BRIVEL_LAZY(_resolve)

#if BRIVEL_LAZY_LIBRARIES

// The stubs' tables (LazyLibraries.cmake): one slot and one name per function, and the libraries'
// names, the last one null.
extern "C" {
extern void* brivel_lazy_slots[];
extern const char* const brivel_lazy_names[];
extern const char* const brivel_lazy_libraries[];
extern const unsigned brivel_lazy_count;
[[gnu::visibility("hidden")]] void* brivel_lazy_resolve(unsigned index);
}

namespace {

std::once_flag loading;
std::atomic<bool> done{false};

[[noreturn]] void fail(const char* what, const char* name) {
    const char* reason = dlerror();
    std::fprintf(stderr, "brivel: %s %s: %s\n", what, name, reason ? reason : "not found");
    std::abort();
}

// Opens every library and points every slot at its function. A library that cannot be loaded
// ends the application, as the dynamic loader would have ended it before main().
void load() {
    std::vector<void*> handles;
    for (const char* const* library = brivel_lazy_libraries; *library; ++library) {
        void* handle = dlopen(*library, RTLD_NOW | RTLD_LOCAL);
        if (!handle) fail("cannot load", *library);
        handles.push_back(handle);
    }
    for (unsigned i = 0; i < brivel_lazy_count; ++i) {
        void* function = nullptr;
        for (void* handle : handles) {
            if ((function = dlsym(handle, brivel_lazy_names[i]))) break;
        }
        if (!function) fail("cannot find", brivel_lazy_names[i]);
        __atomic_store_n(&brivel_lazy_slots[i], function, __ATOMIC_RELEASE);
    }
    done.store(true, std::memory_order_release);
}

}  // namespace

// Called by a stub whose slot still points at the resolver (any thread, any number at once):
// the function the stub stands for.
void* brivel_lazy_resolve(unsigned index) {
    std::call_once(loading, load);
    return __atomic_load_n(&brivel_lazy_slots[index], __ATOMIC_ACQUIRE);
}

#if BRIVEL_LAZY_IN_BACKGROUND
namespace brivel::LazyLibraries {

void loadInBackground() {
    if (done.load(std::memory_order_acquire)) return;
    std::thread([] { std::call_once(loading, load); }).detach();
}

bool loaded() {
    return done.load(std::memory_order_acquire);
}

}  // namespace brivel::LazyLibraries
#endif

#elif BRIVEL_LAZY_IN_BACKGROUND

namespace brivel::LazyLibraries {

void loadInBackground() {}

bool loaded() {
    return true;
}

}  // namespace brivel::LazyLibraries

#endif
