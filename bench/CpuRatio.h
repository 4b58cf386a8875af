#pragma once
// The ratio of two passes in processor time, each the best of several interleaved runs, so that
// a busy machine slows both alike: for a benchmark that prints a ratio with a goal of "<=".

#include <algorithm>
#include <ctime>

namespace zuno::bench {

template <typename Pass> double cpuSecondsOf(Pass pass)
{
    const std::clock_t start = std::clock();
    pass();
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

// measured's best time over baseline's best time.
template <typename Measured, typename Baseline>
double bestCpuRatio(Measured measured, Baseline baseline, int runs = 7)
{
    double measuredBest = 1e9;
    double baselineBest = 1e9;
    for (int run = 0; run < runs; ++run) {
        baselineBest = std::min(baselineBest, cpuSecondsOf(baseline));
        measuredBest = std::min(measuredBest, cpuSecondsOf(measured));
    }
    return measuredBest / baselineBest;
}

} // namespace zuno::bench
