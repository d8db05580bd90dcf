#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

std::vector<RatioTarget>& ratio_targets()
{
    static std::vector<RatioTarget> targets;
    return targets;
}

bool register_ratio(RatioTarget target)
{
    ratio_targets().push_back(std::move(target));
    return true;
}

namespace {

// The median of a benchmark's repetitions, so that one run disturbed by the machine's load does
// not decide a target.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                auto& figures = figures_[run.benchmark_name()];
                figures[""].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
                for (const auto& [name, counter] : run.counters) {
                    figures[name].push_back(counter.value);
                }
            }
        }
    }

    // The figure a target compares (the time per iteration for an empty counter name), when the
    // benchmark reported it: the median over its repetitions.
    std::optional<double> figure(const std::string& benchmark, const std::string& counter) const
    {
        const auto it = figures_.find(benchmark);
        if (it == figures_.end() || !it->second.contains(counter)) {
            return std::nullopt;
        }
        return median(it->second.at(counter));
    }

    std::size_t repetitions(const std::string& benchmark) const
    {
        const auto it = figures_.find(benchmark);
        return it == figures_.end() || !it->second.contains("") ? 0 : it->second.at("").size();
    }

private:
    std::map<std::string, std::map<std::string, std::vector<double>>> figures_;
};

} // namespace
} // namespace bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int status = 0;
    for (const auto& target : bench::ratio_targets()) {
        const auto ours = reporter.figure(target.ours, target.counter);
        const auto reference = reporter.figure(target.reference, target.counter);
        if (!ours || !reference || *ours <= 0) {
            std::printf("ratio %s: not measured (%s vs %s)\n", target.label.c_str(), target.ours.c_str(),
                        target.reference.c_str());
            status = 1;
            continue;
        }
        const double ratio = *reference / *ours;
        const std::string runs =
            std::to_string(std::min(reporter.repetitions(target.ours), reporter.repetitions(target.reference)));
        if (target.minimum <= 0) {
            std::printf("ratio %s: %.3f (median of %s)\n", target.label.c_str(), ratio, runs.c_str());
            continue;
        }
        const bool met = ratio >= target.minimum;
        std::printf("ratio %s: %.3f (median of %s, target >= %.2f) %s\n", target.label.c_str(), ratio, runs.c_str(),
                    target.minimum, met ? "ok" : "MISSED");
        if (!met) {
            status = 1;
        }
    }
    return status;
}
