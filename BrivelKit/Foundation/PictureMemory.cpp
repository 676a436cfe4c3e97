#include "PictureMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdlib>

namespace brivel::PictureMemory {

namespace {

constexpr std::size_t largePage = std::size_t{2} << 20;
constexpr std::size_t vectorAlignment = 64;

std::size_t roundedUp(std::size_t bytes, std::size_t step) { return (bytes + step - 1) / step * step; }

}  // namespace

bool keepForReuse() {
    // mallopt answers 1 for a setting taken.
    const bool limit = mallopt(M_MMAP_THRESHOLD, static_cast<int>(heapBlockLimit)) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptFreeMemory)) == 1;
    return limit && kept;
}

void* allocate(std::size_t bytes) {
    if (bytes == 0 || bytes > (std::size_t{1} << 40)) return nullptr;
    if (bytes < largePage) return std::aligned_alloc(vectorAlignment, roundedUp(bytes, vectorAlignment));
    const std::size_t size = roundedUp(bytes, largePage);
    void* memory = std::aligned_alloc(largePage, size);
    // Only advice: memory faulted in already (a reused block) keeps its pages, and a kernel
    // without large pages faults in small ones as before.
    if (memory) (void)madvise(memory, size, MADV_HUGEPAGE);
    return memory;
}

void release(void* memory) { std::free(memory); }

}  // namespace brivel::PictureMemory
