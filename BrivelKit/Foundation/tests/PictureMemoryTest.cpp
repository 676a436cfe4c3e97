#include "Foundation/PictureMemory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace brivel {
namespace {

// The pages a thread faults in to make one full-HD picture, draw on it and free it.
long faultsForOnePicture() {
    long faults = -1;
    std::thread([&] {
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        constexpr std::size_t bytes = 1920 * 1080 * 4;
        auto* picture = static_cast<unsigned char*>(std::malloc(bytes));
        if (!picture) return;
        std::memset(picture, 0x2a, bytes);
        asm volatile("" : : "r"(picture) : "memory");  // the picture is drawn: kept by the compiler
        std::free(picture);
        getrusage(RUSAGE_THREAD, &after);
        faults = after.ru_minflt - before.ru_minflt;
    }).join();
    return faults;
}

TEST(PictureMemory, APictureFreedByOneThreadIsReusedByTheNextWithoutNewPages) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator has heaps of its own";
#endif
    ASSERT_TRUE(PictureMemory::keepForReuse());
    const long first = faultsForOnePicture();
    const long again = faultsForOnePicture();
    const long pages = 1920 * 1080 * 4 / 4096;
    EXPECT_GT(first, pages / 2);  // the first picture is new memory
    EXPECT_LT(again, pages / 10) << "the second picture was new memory too (" << again << " pages)";
}

// A picture-size block released on one thread is the next block of its size, on any thread,
// with what it held; the blocks kept never add up to more than keptBytes, however many go.
TEST(PictureMemory, AReleasedPictureIsTheNextOneOfItsSizeUpToWhatIsKept) {
    constexpr std::size_t bytes = 1920 * 1080 * 4;
    void* released = nullptr;
    std::thread([&] {
        released = PictureMemory::allocate(bytes);
        ASSERT_NE(released, nullptr);
        std::memset(released, 0x2a, bytes);
        PictureMemory::release(released);
    }).join();
    void* next = PictureMemory::allocate(bytes);
    EXPECT_EQ(next, released);
    EXPECT_EQ(static_cast<unsigned char*>(next)[bytes - 1], 0x2a) << "a kept block is not cleared";
    void* small = PictureMemory::allocate(4096);  // below picture size: the heap's, not kept
    PictureMemory::release(small);

    std::vector<void*> many;
    for (std::size_t held = 0; held <= 2 * PictureMemory::keptBytes; held += bytes) many.push_back(PictureMemory::allocate(bytes));
    many.push_back(next);
    for (void* block : many) PictureMemory::release(block);
    EXPECT_LE(PictureMemory::keptIdleBytes(), PictureMemory::keptBytes);
    EXPECT_GT(PictureMemory::keptIdleBytes(), PictureMemory::keptBytes / 2);
}

// Whether the kernel backs memory with large pages where a program asks for them.
bool largePagesOnRequest() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(setting, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

// A picture's memory new to the process faults in a few large pages, not thousands of small
// ones; a small block is aligned for vector units all the same.
TEST(PictureMemory, APictureOfNewMemoryFaultsInLargePages) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator has heaps of its own";
#endif
    if (!largePagesOnRequest()) GTEST_SKIP() << "this kernel gives no large pages on request";
    constexpr std::size_t bytes = 3840 * 2160 * 4;  // 4K, larger than any block freed before it
    long faults = -1;
    std::thread([&] {
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        auto* picture = static_cast<unsigned char*>(PictureMemory::allocate(bytes));
        if (!picture) return;
        std::memset(picture, 0x2a, bytes);
        asm volatile("" : : "r"(picture) : "memory");
        getrusage(RUSAGE_THREAD, &after);
        PictureMemory::release(picture);
        faults = after.ru_minflt - before.ru_minflt;
    }).join();
    ASSERT_GE(faults, 0) << "no memory";
    EXPECT_LT(faults, long(bytes / 4096 / 4)) << faults << " pages faulted in";

    void* small = PictureMemory::allocate(100);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small) % 64, 0u);
    PictureMemory::release(small);
}

}  // namespace
}  // namespace brivel
