#include "PictureMemory.h"

#include <malloc.h>

namespace brivel::PictureMemory {

bool keepForReuse() {
    // mallopt answers 1 for a setting taken.
    const bool limit = mallopt(M_MMAP_THRESHOLD, static_cast<int>(heapBlockLimit)) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptFreeMemory)) == 1;
    return limit && kept;
}

}  // namespace brivel::PictureMemory
