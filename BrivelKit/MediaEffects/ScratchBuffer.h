#pragma once
// Working memory that is kept between calls (one per thread, by its users), so
// that steady per-frame work allocates nothing and touches no fresh pages.

#include <cstddef>
#include <memory>

namespace brivel {

template <class T>
struct ScratchBuffer {
    std::unique_ptr<T[]> storage;
    std::size_t capacity = 0;

    T* data() const { return storage.get(); }
    // Grows to at least `count` elements without keeping or clearing what it held.
    void ensure(std::size_t count) {
        if (count <= capacity) return;
        storage.reset(new T[count]);  // uninitialised: every user writes before it reads
        capacity = count;
    }
};

}  // namespace brivel
