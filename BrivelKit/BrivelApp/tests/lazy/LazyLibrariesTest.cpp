// The application's media libraries, called through its own stubs: nothing of them is mapped
// until the first call, and that first call, which goes through the loader, reaches the function
// with every argument intact, whatever registers carry them, from any number of threads at once.
// Each case runs in a process of its own (the first call happens once per process). The
// application starts without them, and without OpenCV.
#include "LazyLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavutil/avstring.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/rational.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace brivel {
namespace {

bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    return text.find(library) != std::string::npos;
}

// Runs `first` as the process's first call into the libraries; the process ends with 0 when
// nothing was mapped before and `first` held.
[[noreturn]] void firstCall(const std::function<bool()>& first) {
    if (mapped("libavcodec") || mapped("libavfilter") || LazyLibraries::loaded()) std::_Exit(2);
    const bool held = first();
    std::_Exit(held && mapped("libavcodec") && mapped("libavfilter") && LazyLibraries::loaded() ? 0 : 1);
}

class LazyLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LazyLibrariesTest, TheFirstCallLoadsTheLibrariesAndGetsItsArgumentsWhateverCarriesThem) {
    struct Case {
        const char* name;
        std::function<bool()> first;
    };
    const std::vector<Case> cases = {
        // Variadic: the vector-register count in %rax and a double among the arguments.
        {"variadic", [] {
             // Read against the C library's own formatting: the desktop's locale picks the
             // decimal separator for both.
             char expected[64];
             std::snprintf(expected, sizeof expected, "%d %s %.2f", 7, "seven", 2.5);
             char* text = av_asprintf("%d %s %.2f", 7, "seven", 2.5);
             const bool held = text && std::string(text) == expected;
             av_free(text);
             return held;
         }},
        {"a double", [] {
             const AVRational q = av_d2q(0.75, 100);
             return q.num == 3 && q.den == 4;
         }},
        {"structures in registers", [] { return av_rescale_q(1000, AVRational{1, 1000}, AVRational{1, 90000}) == 90000; }},
        {"six integer arguments", [] { return av_rescale_rnd(10, 3, 4, AV_ROUND_UP) == 8; }},
        {"no arguments", [] { return avfilter_version() == LIBAVFILTER_VERSION_INT; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(firstCall(c.first), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(LazyLibrariesTest, ThreadsCallingFirstAtOnceAllGetTheirAnswers) {
    EXPECT_EXIT(firstCall([] {
                    std::vector<std::thread> threads;
                    std::vector<int> right(16, 0);
                    for (int i = 0; i < 16; ++i) {
                        threads.emplace_back([i, &right] {
                            right[i] = av_rescale_q(i + 1, AVRational{1, 10}, AVRational{1, 1000}) == (i + 1) * 100;
                        });
                    }
                    for (std::thread& thread : threads) thread.join();
                    for (int ok : right) if (!ok) return false;
                    return true;
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(LazyLibrariesTest, LoadingInTheBackgroundLeavesTheCallerFreeAndLoadsThemAll) {
    EXPECT_EXIT(firstCall([] {
                    const auto start = std::chrono::steady_clock::now();
                    LazyLibraries::loadInBackground();
                    LazyLibraries::loadInBackground();  // once is enough
                    while (!LazyLibraries::loaded()) {
                        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) return false;
                        // loaded() has no signal to wait on: polled up to the limit above.
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    return avcodec_version() == LIBAVCODEC_VERSION_INT;
                }),
                ::testing::ExitedWithCode(0), "");
}

// The application itself loads none of them (curl among them) before main(), nor OpenCV (the
// picture module's), nor the desktop's keyring and accessibility libraries with GIO under them,
// directly or through any library it needs: the dynamic loader's own list.
TEST(LazyLibrariesApplication, TheApplicationStartsWithoutTheLazyLibrariesOrOpenCv) {
    FILE* pipe = popen("LD_TRACE_LOADED_OBJECTS=1 '" BRIVEL_APP_BINARY "'", "r");
    ASSERT_NE(pipe, nullptr);
    std::string loaded;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) loaded.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_NE(loaded.find("libQt6Quick"), std::string::npos) << loaded;
    for (const char* library :
         {"libavformat", "libavcodec", "libavutil", "libswscale", "libswresample", "libavfilter", "libcurl", "libopencv",
          "libsecret", "libatspi", "libgio"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library;
}

}  // namespace
}  // namespace brivel
