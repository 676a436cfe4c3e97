/*
 * Hands out picture-sized blocks aligned to 64 bytes, or to 2 MiB with a large-page hint for
 * blocks of 2 MiB or more. Released blocks of keptFrom bytes or more are kept in a process-wide
 * store and reused by size, up to keptBytes idle in all; smaller blocks go straight to and from
 * the heap. keepForReuse separately tunes glibc's malloc for memory that goes through the heap.
 */
#include "PictureMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace brivel::PictureMemory {

namespace {

constexpr std::size_t largePage = std::size_t{2} << 20;
constexpr std::size_t vectorAlignment = 64;

std::size_t roundedUp(std::size_t bytes, std::size_t step) { return (bytes + step - 1) / step * step; }

// Rounding lets nearly equal requests share idle blocks: 1000 bytes become 1024, and 3 MiB plus
// one byte becomes 4 MiB.
std::size_t blockSize(std::size_t bytes) { return roundedUp(bytes, bytes < largePage ? vectorAlignment : largePage); }

// The picture-size blocks handed out or kept, and those kept, by size. Never destroyed: a
// picture may be released as the process ends.
struct Store {
    std::mutex mutex;
    std::unordered_map<void*, std::size_t> sizes;
    std::map<std::size_t, std::vector<void*>> idle;
    std::size_t idleBytes = 0;

    static Store& shared() {
        static Store* const store = new Store;
        return *store;
    }
};

void* newBlock(std::size_t size) {
    if (size < largePage) return std::aligned_alloc(vectorAlignment, size);
    void* memory = std::aligned_alloc(largePage, size);
    // Only advice: a kernel without large pages faults in small ones as before.
    if (memory) (void)madvise(memory, size, MADV_HUGEPAGE);
    return memory;
}

}  // namespace

bool keepForReuse() {
    // mallopt answers 1 for a setting taken.
    const bool limit = mallopt(M_MMAP_THRESHOLD, static_cast<int>(heapBlockLimit)) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptFreeMemory)) == 1;
    return limit && kept;
}

void* allocate(std::size_t bytes) {
    // A request of zero bytes, or of more than 2^40 bytes, gets no block.
    if (bytes == 0 || bytes > (std::size_t{1} << 40)) return nullptr;
    const std::size_t size = blockSize(bytes);
    // Blocks below keptFrom are never recorded in sizes, which is how release tells them apart and
    // frees them.
    if (size < keptFrom) return newBlock(size);
    Store& store = Store::shared();
    {
        std::lock_guard lock(store.mutex);
        const auto kept = store.idle.find(size);
        if (kept != store.idle.end() && !kept->second.empty()) {
            void* memory = kept->second.back();
            kept->second.pop_back();
            store.idleBytes -= size;
            return memory;
        }
    }
    void* memory = newBlock(size);
    if (!memory) return nullptr;
    std::lock_guard lock(store.mutex);
    // Recorded under the lock so release can find it; a reused block keeps its record while idle
    // and while in use.
    store.sizes.emplace(memory, size);
    return memory;
}

void release(void* memory) {
    if (!memory) return;
    Store& store = Store::shared();
    {
        std::lock_guard lock(store.mutex);
        const auto found = store.sizes.find(memory);
        if (found == store.sizes.end()) {
            // A small block: the heap's.
        } else if (store.idleBytes + found->second <= keptBytes) {
            store.idle[found->second].push_back(memory);
            store.idleBytes += found->second;
            return;
        } else {
            store.sizes.erase(found);
        }
    }
    std::free(memory);
}

std::size_t keptIdleBytes() {
    Store& store = Store::shared();
    std::lock_guard lock(store.mutex);
    return store.idleBytes;
}

}  // namespace brivel::PictureMemory
