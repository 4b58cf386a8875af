#pragma once
// A measured pass and its baseline run in rounds, one of each back to back, so that both meet
// the same moment of a shared machine; a ratio is then the median of the rounds' ratios. The
// best or the median of each side alone may come from two different moments: while others
// build, the processor time of one and the same pass swings by twice on this machine, the wall
// time of a loopback download by four.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace zuno::bench {

// The middle value (the upper one of an even count); 0 for none.
inline double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

template <typename Pass> double wallSecondsOf(Pass pass)
{
    const auto start = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The times of one round.
struct Round {
    double measured = 0;
    double baseline = 0;
};

// One round: the measured pass first in even rounds, the baseline first in odd ones, so that
// neither always finds the other's leftovers (caches, buffers, a child's exit).
template <typename Measured, typename Baseline, typename TimeOf>
Round runRound(int round, Measured &measured, Baseline &baseline, TimeOf timeOf)
{
    Round times;
    if (round % 2 == 0) {
        times.measured = timeOf(measured);
        times.baseline = timeOf(baseline);
    } else {
        times.baseline = timeOf(baseline);
        times.measured = timeOf(measured);
    }
    return times;
}

// The median over rounds of measured time / baseline time.
inline double medianTimeRatio(const std::vector<Round> &rounds)
{
    std::vector<double> ratios;
    for (const Round &round : rounds) {
        if (round.baseline > 0)
            ratios.push_back(round.measured / round.baseline);
    }
    return medianOf(std::move(ratios));
}

// The median rates (bytes a second) of each side over rounds that each moved bytes.
struct Rates {
    double measured = 0;
    double baseline = 0;
};
inline Rates medianRates(const std::vector<Round> &rounds, double bytes)
{
    std::vector<double> measured;
    std::vector<double> baseline;
    for (const Round &round : rounds) {
        measured.push_back(bytes / round.measured);
        baseline.push_back(bytes / round.baseline);
    }
    return {medianOf(std::move(measured)), medianOf(std::move(baseline))};
}

} // namespace zuno::bench
