#pragma once
// The ratio of two passes in processor time, from interleaved runs so that a busy machine slows
// both alike: the best of each side, or the median of rounds that run both.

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

// measured's time over baseline's in each of several rounds, and the median of those: a round
// runs both passes back to back (which one goes first alternates), so that the two meet the same
// load, and a round that a passing disturbance spoiled does not decide.
template <typename Measured, typename Baseline>
double medianCpuRatio(Measured measured, Baseline baseline, int rounds = 9)
{
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const bool baselineFirst = round % 2 == 0;
        const double first = baselineFirst ? cpuSecondsOf(baseline) : cpuSecondsOf(measured);
        const double second = baselineFirst ? cpuSecondsOf(measured) : cpuSecondsOf(baseline);
        ratios.push_back(baselineFirst ? second / first : first / second);
    }
    std::nth_element(ratios.begin(), ratios.begin() + rounds / 2, ratios.end());
    return ratios[rounds / 2];
}

} // namespace zuno::bench
