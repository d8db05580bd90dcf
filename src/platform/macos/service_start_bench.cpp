// The daemon's start-up as launchd starts it: 20 real `service` processes, each on a fresh root,
// timed from just before exec to the first answered SyncConfig query (the client tries every
// 1 ms), and their resident memory after 1 s idle. The floor is a minimal Asio program that
// binds a Unix socket and answers one frame, measured the same way in the same run.

#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The benchmark names passed to VARNO_BENCH_RATIO below spell this count out as "iterations:20",
// so both have to change together.
constexpr int kStarts = 20;

struct Sample
{
    double startup_ms = 0;
    double rss_mib = 0;
};

// Summary over all starts of one program. The two times are percentiles, while the memory figure
// is the largest one seen.
struct Figures
{
    double p50_ms = 0;
    double p99_ms = 0;
    double rss_mib = 0;
};

// Filled by the floor benchmark and read by the service benchmark, which is registered after it.
// It stays empty when the floor is not run, and the comparison is then left out.
std::optional<Figures> floor_figures;

// Starts argv[0] with exactly the given environment; execve does no PATH search, so it must be a
// usable path. The pointer arrays refer to the caller's strings and are built before the fork,
// which leaves the child only plain system calls to make.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd)
{
    std::vector<char*> args;
    std::vector<char*> vars;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    for (const auto& e : env) {
        vars.push_back(const_cast<char*>(e.c_str()));
    }
    args.push_back(nullptr);
    vars.push_back(nullptr);
    const pid_t pid = ::fork();
    // The child sends its output to out_fd and discards its errors. If the program cannot be
    // executed it leaves through _exit, so the parent's buffered output is not flushed a second
    // time.
    if (pid == 0) {
        ::dup2(out_fd, 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execve(args[0], args.data(), vars.data());
        ::_exit(127);
    }
    return pid;
}

// Reads the resident size that Linux reports in kB: the number starts after the six characters of
// "VmRSS:", and strtod stops at the unit. For example, 24576 kB becomes 24 MiB. A process without
// such a line gives 0.
double rss_mib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

// A root laid out like an install, with the daemon and our client as its siblings "Varno".
class FreshRoot
{
public:
    FreshRoot()
    {
        // mkdtemp replaces the six X characters in place, so the string holds the real path
        // afterwards and must be writable.
        std::string pattern = "/tmp/vsb.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
        fs::create_directories(macos());
        fs::create_directories(path_ / "tmp");
        fs::create_directories(path_ / "home");
        ::chmod((path_ / "tmp").c_str(), 01777);
        // Every machine has its id; without one the first settings read waits through retries.
        fs::create_directories(path_ / "etc");
        std::ofstream(path_ / "etc/machine-id") << "0123456789abcdef0123456789abcdef\n";
        fs::copy_file(VARNO_SERVICE_BINARY, macos() / "service");
        fs::copy_file(VARNO_IPC_TEST_PEER, macos() / "Varno");
    }
    ~FreshRoot()
    {
        // The error_code form keeps a failed clean-up from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // A copy would delete the same folder a second time, possibly while the other object still
    // uses it.
    FreshRoot(const FreshRoot&) = delete;
    FreshRoot& operator=(const FreshRoot&) = delete;

    const fs::path& path() const { return path_; }
    fs::path macos() const { return path_ / "Applications/Varno.app/Contents/MacOS"; }

private:
    fs::path path_;
};

// Starts the program, waits for the client's answer, then 1 s of idle, and ends both.
Sample start_once(bool daemon)
{
    // Declared first so that it is destroyed last, after both processes have been waited for and
    // no longer use the folder.
    const FreshRoot root;
    const auto socket = daemon ? root.path() / "tmp/Varno-service/ipc_service" : root.path() / "tmp/floor";
    int answer[2];
    // Carries the client's answer. The parent closes its write end before the program starts, so
    // the program does not inherit it and the read loop sees the end as soon as the client exits.
    if (::pipe(answer) != 0) {
        std::abort();
    }
    // The client is launched ahead of the clock reading, so its own launch is not part of the
    // measured interval.
    const pid_t client = spawn({(root.macos() / "Varno").string(), "await", socket.string()}, {}, answer[1]);
    ::close(answer[1]);

    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Taken as a raw count because the client's answer is a count to subtract it from; this works
    // across processes since the steady clock is system-wide on Linux.
    const auto started = std::chrono::steady_clock::now().time_since_epoch().count();
    const pid_t program = daemon ? spawn({(root.macos() / "service").string()},
                                         {"HOME=" + (root.path() / "home").string(),
                                          "VARNO_SYSTEM_ROOT=" + root.path().string(), "PATH=/usr/bin:/bin"},
                                         null)
                                 : spawn({VARNO_ASIO_FLOOR, socket.string()}, {}, null);
    ::close(null);

    std::string line;
    char buffer[64];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;) {
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(answer[0]);
    ::waitpid(client, nullptr, 0);
    Sample sample;
    // Nanoseconds to milliseconds: a start at 5000000000 and an answer at 5080000000 give 80 ms.
    // Empty output parses as 0, which makes the result negative, and measure treats that as no
    // answer.
    sample.startup_ms = static_cast<double>(std::strtoll(line.c_str(), nullptr, 10) - started) / 1e6;
    std::this_thread::sleep_for(std::chrono::seconds{1});
    sample.rss_mib = rss_mib(program);
    ::kill(program, SIGTERM);
    ::waitpid(program, nullptr, 0);
    return sample;
}

Figures measure(benchmark::State& state, bool daemon)
{
    std::vector<Sample> samples;
    // The first failed start ends the run, but the samples gathered before it still count towards
    // the figures.
    for (auto _ : state) {
        const auto sample = start_once(daemon);
        if (sample.startup_ms <= 0) {
            state.SkipWithError("no answer");
            break;
        }
        samples.push_back(sample);
        // Manual time is in seconds. Reporting it here keeps the folder set-up and the idle second
        // out of the benchmark's result.
        state.SetIterationTime(sample.startup_ms / 1000.0);
    }
    // With no samples the figures stay zero, which the caller's greater-than-zero checks for the
    // floor rely on.
    Figures figures;
    if (samples.empty()) {
        return figures;
    }
    std::vector<double> times;
    double rss = 0;
    for (const auto& s : samples) {
        times.push_back(s.startup_ms);
        rss = std::max(rss, s.rss_mib);
    }
    std::sort(times.begin(), times.end());
    // With 20 samples p50 is times[10], the eleventh smallest. For p99 the index is 20 * 99 / 100
    // = 19, the slowest start; the min keeps the index within the list.
    figures.p50_ms = times[times.size() / 2];
    figures.p99_ms = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    figures.rss_mib = rss;
    state.counters["p50_ms"] = figures.p50_ms;
    state.counters["p99_ms"] = figures.p99_ms;
    state.counters["idle_rss_mib"] = figures.rss_mib;
    return figures;
}

void BM_AsioFloorStart(benchmark::State& state)
{
    floor_figures = measure(state, false);
}
BENCHMARK(BM_AsioFloorStart)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ServiceStart(benchmark::State& state)
{
    const auto service = measure(state, true);
    // The goals are only printed as "ok" or "MISSED"; missing one does not fail the benchmark.
    std::printf("service start-up: p50 %.1f ms, p99 %.1f ms (goal p50 <= 100 ms: %s); idle RSS %.1f MiB "
                "(goal <= 24 MiB: %s)\n",
                service.p50_ms, service.p99_ms, service.p50_ms <= 100 ? "ok" : "MISSED", service.rss_mib,
                service.rss_mib <= 24 ? "ok" : "MISSED");
    // Guards the divisions below, since a floor run without samples leaves an engaged value full
    // of zeros.
    if (floor_figures && floor_figures->p50_ms > 0 && floor_figures->rss_mib > 0) {
        std::printf("Asio floor: p50 %.1f ms, p99 %.1f ms, idle RSS %.1f MiB; service/floor: start-up p50 %.2fx, "
                    "p99 %.2fx, idle RSS %.2fx\n",
                    floor_figures->p50_ms, floor_figures->p99_ms, floor_figures->rss_mib,
                    service.p50_ms / floor_figures->p50_ms, service.p99_ms / floor_figures->p99_ms,
                    service.rss_mib / floor_figures->rss_mib);
    }
}
BENCHMARK(BM_ServiceStart)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);

// The names must match the full ones the library builds, including the suffixes added by
// Iterations and UseManualTime.
VARNO_BENCH_RATIO(service_start, "service start-up vs Asio floor (mean)", "BM_ServiceStart/iterations:20/manual_time",
                  "BM_AsioFloorStart/iterations:20/manual_time", 0);

} // namespace
