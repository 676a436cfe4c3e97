#include "Foundation/FramePool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace brivel {
namespace {

// A frame let go on another thread comes back to its pool and is handed out again; past the
// threshold the pool refuses; a frame outlives its pool with its pixels intact.
TEST(FramePool, FramesComeBackFromAnyThreadAndOutliveThePool) {
    auto pool = FramePool::create(33, 7);
    ASSERT_TRUE(pool);
    VideoFramePtr first = pool->allocate(2);
    VideoFramePtr second = pool->allocate(2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->format, AV_PIX_FMT_BGRA);
    EXPECT_EQ(first->width, 33);
    EXPECT_EQ(first->linesize[0] % 64, 0);
    EXPECT_GE(first->linesize[0], 33 * 4);
    // Room for a vector load past the last pixel.
    EXPECT_GE(first->buf[0]->size, static_cast<std::size_t>(first->linesize[0]) * 7 + 16);
    EXPECT_FALSE(pool->allocate(2)) << "two frames of the pool are still out";

    const std::uint8_t* memory = first->data[0];
    std::thread([frame = std::move(first)]() mutable { frame.reset(); }).join();
    EXPECT_EQ(pool->inUse(), 1);
    VideoFramePtr again = pool->allocate(2);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data[0], memory) << "the returned memory is used again";

    std::memset(second->data[0], 0x5a, static_cast<std::size_t>(second->linesize[0]) * 7);
    pool.reset();
    EXPECT_EQ(second->data[0][second->linesize[0] * 6], 0x5a);
}

TEST(FramePool, ANewSizeMakesANewPoolWhileOldFramesStayValid) {
    std::unique_ptr<FramePool> pool;
    VideoFramePtr small = FramePool::allocate(pool, 16, 16);
    ASSERT_TRUE(small && pool);
    VideoFramePtr large = FramePool::allocate(pool, 64, 32);
    ASSERT_TRUE(large);
    EXPECT_EQ(pool->width(), 64);
    EXPECT_EQ(pool->inUse(), 1) << "the old size's frame belongs to the old pool";
    EXPECT_EQ(small->width, 16);
    small->data[0][0] = 1;  // still its own memory
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 10}, {10, -1}, {1 << 30, 4}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        EXPECT_FALSE(FramePool::create(w, h));
    }
}

}  // namespace
}  // namespace brivel
