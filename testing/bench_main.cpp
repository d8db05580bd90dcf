#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>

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

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                seconds_per_iteration[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
                for (const auto& [name, counter] : run.counters) {
                    counters[run.benchmark_name()][name] = counter.value;
                }
            }
        }
    }
    std::map<std::string, double> seconds_per_iteration;
    std::map<std::string, std::map<std::string, double>> counters;

    // The figure a target compares, when both benchmarks reported it.
    std::optional<double> figure(const std::string& benchmark, const std::string& counter) const
    {
        if (counter.empty()) {
            const auto it = seconds_per_iteration.find(benchmark);
            return it == seconds_per_iteration.end() ? std::nullopt : std::optional<double>(it->second);
        }
        const auto it = counters.find(benchmark);
        if (it == counters.end() || !it->second.contains(counter)) {
            return std::nullopt;
        }
        return it->second.at(counter);
    }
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
        if (target.minimum <= 0) {
            std::printf("ratio %s: %.3f\n", target.label.c_str(), ratio);
            continue;
        }
        const bool met = ratio >= target.minimum;
        std::printf("ratio %s: %.3f (target >= %.2f) %s\n", target.label.c_str(), ratio, target.minimum,
                    met ? "ok" : "MISSED");
        if (!met) {
            status = 1;
        }
    }
    return status;
}
