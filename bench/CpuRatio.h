#pragma once
// The ratio of two passes in processor time, from interleaved runs so that a busy machine slows
// both alike: the best of each side, or the median of rounds that run both.

#include "bench/Rounds.h"

#include <algorithm>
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
// (Rounds.h), in processor time.
template <typename Measured, typename Baseline>
double medianCpuRatio(Measured measured, Baseline baseline, int rounds = 15)
{
    std::vector<Round> times;
    for (int round = 0; round < rounds; ++round)
        times.push_back(runRound(round, measured, baseline, [](auto &pass) { return cpuSecondsOf(pass); }));
    return medianTimeRatio(times);
}

} // namespace zuno::bench
