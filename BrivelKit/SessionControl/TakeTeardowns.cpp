/*
 * Keeps a process-wide list of owners whose teardown is under way, and lets a caller block until
 * only its own entries remain. begin adds an entry under the lock and returns a token whose
 * deleter removes that one entry and wakes every waiter. waitForOthers sleeps on the same
 * condition variable until its predicate holds or the limit passes.
 */
#include "TakeTeardowns.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace brivel {
namespace {

struct Registry {
    std::mutex lock;
    std::condition_variable ended;
    std::vector<const void*> owners;  // one entry per teardown under way
};

Registry& registry() {
    static Registry* shared = new Registry;  // never destroyed: tokens may outlive static destruction
    return *shared;
}

}  // namespace

std::shared_ptr<void> TakeTeardowns::begin(const void* owner) {
    Registry& r = registry();
    {
        std::lock_guard guard(r.lock);
        r.owners.push_back(owner);
    }
    // The token owns no object and only its deleter matters, so the entry is removed when the last
    // copy of the token is released.
    return std::shared_ptr<void>(nullptr, [owner](void*) {
        Registry& r = registry();
        {
            std::lock_guard guard(r.lock);
            r.owners.erase(std::find(r.owners.begin(), r.owners.end(), owner));
        }
        r.ended.notify_all();
    });
}

bool TakeTeardowns::waitForOthers(const void* owner, std::chrono::milliseconds limit) {
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    return r.ended.wait_for(guard, limit, [&] {
        // With a null owner only an empty list passes. Otherwise every entry must be the caller's
        // own, so its own duplicates are ignored while any other owner keeps it waiting.
        return std::all_of(r.owners.begin(), r.owners.end(), [&](const void* o) { return owner && o == owner; });
    });
}

}  // namespace brivel
