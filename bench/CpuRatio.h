#pragma once
// The ratio of two passes in processor time, from interleaved runs so that a busy machine slows
// both alike: the best of each side, or the median of rounds that run both.

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <type_traits>
#include <vector>

namespace zuno::bench {

// What the pass answers (a record it built, say) is freed after the clock has stopped.
template <typename Pass> double cpuSecondsOf(Pass pass)
{
    const std::clock_t start = std::clock();
    if constexpr (std::is_void_v<decltype(pass())>) {
        pass();
        return double(std::clock() - start) / CLOCKS_PER_SEC;
    } else {
        [[maybe_unused]] const auto kept = pass();
        return double(std::clock() - start) / CLOCKS_PER_SEC;
    }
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

// The median of the ratios of rounds, each round one measured and one baseline run back to back
// (first one, then the other, in turn). On a shared virtual machine the processor time of one
// and the same pass swings by twice as others come and go, and the best of each side alone may
// come from two different moments; a round's two runs see the same moment.
template <typename Measured, typename Baseline>
double medianCpuRatio(Measured measured, Baseline baseline, int rounds = 15)
{
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double measuredTime = 0;
        double baselineTime = 0;
        if (round % 2 == 0) {
            measuredTime = cpuSecondsOf(measured);
            baselineTime = cpuSecondsOf(baseline);
        } else {
            baselineTime = cpuSecondsOf(baseline);
            measuredTime = cpuSecondsOf(measured);
        }
        if (baselineTime > 0)
            ratios.push_back(measuredTime / baselineTime);
    }
    if (ratios.empty())
        return 0;
    std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
    return ratios[ratios.size() / 2];
}

} // namespace zuno::bench
