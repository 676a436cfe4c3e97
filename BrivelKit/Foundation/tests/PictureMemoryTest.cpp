#include "Foundation/PictureMemory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <thread>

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

}  // namespace
}  // namespace brivel
