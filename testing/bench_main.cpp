#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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

// The figures of one run of a benchmark: "" is the time per iteration, the rest its counters.
using Figures = std::map<std::string, double>;

std::optional<Figures> figures_of(const benchmark::BenchmarkReporter::Run& run)
{
    if (run.run_type != benchmark::BenchmarkReporter::Run::RT_Iteration || run.error_occurred || run.iterations <= 0) {
        return std::nullopt;
    }
    Figures figures{{"", run.real_accumulated_time / static_cast<double>(run.iterations)}};
    for (const auto& [name, counter] : run.counters) {
        figures[name] = counter.value;
    }
    return figures;
}

// The ordinary run: the console table, and each benchmark's figures over its repetitions. A
// benchmark with a failed repetition counts as not measured.
class ListingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (auto figures = figures_of(run)) {
                runs_[run.benchmark_name()].push_back(std::move(*figures));
            } else if (run.error_occurred) {
                failed_.insert(run.benchmark_name());
            }
        }
    }
    const std::vector<Figures>* runs(const std::string& benchmark) const
    {
        const auto it = runs_.find(benchmark);
        return it == runs_.end() || failed_.contains(benchmark) ? nullptr : &it->second;
    }

private:
    std::map<std::string, std::vector<Figures>> runs_;
    std::set<std::string> failed_;
};

// A round's run of one benchmark, kept off the console.
class SilentReporter : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (auto figures = figures_of(run)) {
                last = std::move(figures);
            }
        }
    }
    std::optional<Figures> last;
};

// Each round runs the benchmark alone, once, for the ordinary run's minimum time.
void run_one_repetition_per_round()
{
    std::string program = "bench";
    std::string once = "--benchmark_repetitions=1";
    char* argv[] = {program.data(), once.data(), nullptr};
    int argc = 2;
    benchmark::Initialize(&argc, argv);
}

// A filter that selects exactly this benchmark name.
std::string only(const std::string& benchmark)
{
    std::string pattern = "^";
    for (const char c : benchmark) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}

std::optional<Figures> run_alone(const std::string& benchmark)
{
    SilentReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter, only(benchmark));
    return reporter.last;
}

// The two sides of a target measured back to back in each round, the first side alternating, so
// that a change of the machine's load between rounds touches both alike. The first round only
// warms both sides up.
constexpr int kWarmUpRounds = 1;
constexpr int kMeasuredRounds = 7;

// The figures of both sides, paired: the i-th of each were measured together.
struct Rounds
{
    std::vector<Figures> ours;
    std::vector<Figures> reference;
};

std::optional<Rounds> measure_in_rounds(const std::string& ours, const std::string& reference)
{
    Rounds rounds;
    for (int round = 0; round < kWarmUpRounds + kMeasuredRounds; ++round) {
        const bool ours_first = round % 2 == 1;
        auto first = run_alone(ours_first ? ours : reference);
        auto second = run_alone(ours_first ? reference : ours);
        if (!first || !second) {
            return std::nullopt;
        }
        if (round >= kWarmUpRounds) {
            rounds.ours.push_back(std::move(ours_first ? *first : *second));
            rounds.reference.push_back(std::move(ours_first ? *second : *first));
        }
    }
    return rounds;
}

// The reference's figure over ours in each pair: their median, so that one disturbed pair does
// not decide a target, and their range. Nothing when a pair lacks the figure.
struct Ratio
{
    double median = 0;
    double low = 0;
    double high = 0;
};

std::optional<Ratio> ratio(const Rounds& rounds, const std::string& counter)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < rounds.ours.size(); ++i) {
        const auto ours = rounds.ours[i].find(counter);
        const auto reference = rounds.reference[i].find(counter);
        if (ours == rounds.ours[i].end() || reference == rounds.reference[i].end() || ours->second <= 0) {
            return std::nullopt;
        }
        ratios.push_back(reference->second / ours->second);
    }
    if (ratios.empty()) {
        return std::nullopt;
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t middle = ratios.size() / 2;
    const double median = ratios.size() % 2 == 1 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
    return Ratio{median, ratios.front(), ratios.back()};
}

} // namespace
} // namespace bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::ListingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bench::run_one_repetition_per_round();
    // Targets on the same pair share its rounds.
    std::map<std::pair<std::string, std::string>, std::optional<bench::Rounds>> pairs;
    int status = 0;
    for (const auto& target : bench::ratio_targets()) {
        const auto* ours = reporter.runs(target.ours);
        const auto* reference = reporter.runs(target.reference);
        std::optional<bench::Ratio> ratio;
        std::string basis;
        if (ours && reference && target.minimum <= 0) {
            // Only printed: the ordinary run's repetitions, paired in their order, are enough.
            bench::Rounds runs{*ours, *reference};
            const std::size_t n = std::min(ours->size(), reference->size());
            runs.ours.resize(n);
            runs.reference.resize(n);
            ratio = bench::ratio(runs, target.counter);
            basis = "median of " + std::to_string(n) + " runs";
        } else if (ours && reference) {
            const auto key = std::make_pair(target.ours, target.reference);
            if (!pairs.contains(key)) {
                pairs[key] = bench::measure_in_rounds(target.ours, target.reference);
            }
            if (const auto& rounds = pairs[key]) {
                ratio = bench::ratio(*rounds, target.counter);
            }
            basis = "median of " + std::to_string(bench::kMeasuredRounds) + " rounds";
        }
        if (!ratio) {
            std::printf("ratio %s: not measured (%s vs %s)\n", target.label.c_str(), target.ours.c_str(),
                        target.reference.c_str());
            status = 1;
            continue;
        }
        if (target.minimum <= 0) {
            std::printf("ratio %s: %.3f (%s, %.3f to %.3f)\n", target.label.c_str(), ratio->median, basis.c_str(),
                        ratio->low, ratio->high);
            continue;
        }
        const bool met = ratio->median >= target.minimum;
        std::printf("ratio %s: %.3f (%s, %.3f to %.3f, target >= %.2f) %s\n", target.label.c_str(), ratio->median,
                    basis.c_str(), ratio->low, ratio->high, target.minimum, met ? "ok" : "MISSED");
        if (!met) {
            status = 1;
        }
    }
    benchmark::Shutdown();
    return status;
}
