#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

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
            }
        }
    }
    std::map<std::string, double> seconds_per_iteration;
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
        const auto ours = reporter.seconds_per_iteration.find(target.ours);
        const auto reference = reporter.seconds_per_iteration.find(target.reference);
        if (ours == reporter.seconds_per_iteration.end() || reference == reporter.seconds_per_iteration.end()) {
            std::printf("ratio %s: not measured (%s vs %s)\n", target.label.c_str(), target.ours.c_str(),
                        target.reference.c_str());
            status = 1;
            continue;
        }
        const double ratio = reference->second / ours->second;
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
