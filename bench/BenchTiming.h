#pragma once
// Timing of the benchmarks' runs.

#include <algorithm>
#include <chrono>

namespace brivel::bench {

// The shortest of `runs` runs of `work`, in seconds.
template <class F>
double bestSeconds(int runs, F&& work) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace brivel::bench
