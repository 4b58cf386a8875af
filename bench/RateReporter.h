#pragma once
// A console reporter that keeps one rate counter of every benchmark ("items_per_second",
// "bytes_per_second"), so that a benchmark program can print the ratio of two rates with
// its goal after the run.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zuno::bench {

class RateReporter : public benchmark::ConsoleReporter {
public:
    explicit RateReporter(std::string counter) : m_counter(std::move(counter)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto it = run.counters.find(m_counter);
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
                m_rates[run.run_name.function_name] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "<label> (goal >= <goal>) <ratio>" for the rates of two benchmarks, when both ran;
    // "(no goal)" when goal is null (a ratio shown only to explain another).
    void printRatio(const char *label, const std::string &measured, const std::string &baseline,
                    const char *goal) const
    {
        const auto a = m_rates.find(measured);
        const auto b = m_rates.find(baseline);
        if (a == m_rates.end() || b == m_rates.end() || a->second <= 0 || b->second <= 0)
            return;
        if (goal)
            std::printf("%s (goal >= %s) %.2f\n", label, goal, a->second / b->second);
        else
            std::printf("%s (no goal) %.2f\n", label, a->second / b->second);
    }

private:
    std::string m_counter;
    std::map<std::string, double> m_rates;
};

} // namespace zuno::bench
