// The capturer's two hot paths: the refresh's process scan with 500 sleeping children, against a
// bare pass listing /proc and reading each exe link; and one 2880x1800 BGRA frame to the
// callback, against a memcpy of that frame (the frame is never copied).

#include "bench_ratio.h"
#include "brelin_sck_capturer.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace cm = platform::frameworks::cm;
using brelin::quartz::BrelinSckCapturer;

constexpr int kChildren = 500;
constexpr std::size_t kWidth = 2880;
constexpr std::size_t kHeight = 1800;

// A function-local static, so that both scan benchmarks share one set of children and end_children
// finds them at exit.
std::vector<pid_t>& children()
{
    static std::vector<pid_t> pids;
    return pids;
}

// Signals all the children before waiting for the first, so no wait lasts until a sleep runs out.
void end_children()
{
    for (pid_t pid : children()) {
        ::kill(pid, SIGKILL);
    }
    for (pid_t pid : children()) {
        ::waitpid(pid, nullptr, 0);
    }
}

void start_children()
{
    // The first scan benchmark to run starts the children; the next one finds the list filled.
    if (!children().empty()) {
        return;
    }
    for (int i = 0; i < kChildren; ++i) {
        const pid_t pid = ::fork();
        // If exec fails the child leaves through _exit, which runs none of the exit handlers
        // inherited from the parent.
        if (pid == 0) {
            ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0) {
            children().push_back(pid);
        }
    }
    // Registered after children() has built its vector, so the handler runs before that vector is
    // destroyed.
    std::atexit(end_children);
}

void BM_WantedPids(benchmark::State& state)
{
    start_children();
    // No stream is started, so the null callback is never called. The children run sleep, so they
    // drop out at the short name check, before their paths are read.
    auto capturer = BrelinSckCapturer::create(1, 64, 32, "--varno-bench-excluded", nullptr, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(capturer->wanted_pids());
    }
}
BENCHMARK(BM_WantedPids)->Unit(benchmark::kMillisecond);

void BM_BareProcExeScan(benchmark::State& state)
{
    start_children();
    for (auto _ : state) {
        DIR* dir = ::opendir("/proc");
        std::size_t links = 0;
        // The longest d_name is 255 bytes, so "/proc/", the name, "/exe" and the NUL need at most
        // 266.
        char path[300];
        char target[4096];
        while (dirent* entry = ::readdir(dir)) {
            // A leading digit marks a process directory; entries such as /proc/self are passed
            // over.
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
                continue;
            }
            std::snprintf(path, sizeof path, "/proc/%s/exe", entry->d_name);
            links += ::readlink(path, target, sizeof target) > 0;
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(links);
    }
}
BENCHMARK(BM_BareProcExeScan)->Unit(benchmark::kMillisecond);

void count_frame(void* context, cm::IOSurface* surface)
{
    ++*static_cast<std::size_t*>(context);
    benchmark::DoNotOptimize(surface);
}

std::shared_ptr<cm::IOSurface> big_surface()
{
    auto surface = std::make_shared<cm::IOSurface>();
    surface->width = kWidth;
    surface->height = kHeight;
    // Four bytes a pixel without row padding: 2880 * 4 = 11520 bytes a row, 20736000 for the
    // frame.
    surface->bytes_per_row = kWidth * 4;
    surface->pixels.assign(kWidth * kHeight * 4, 0x5A);
    return surface;
}

void BM_FrameToCallback(benchmark::State& state)
{
    std::size_t frames = 0;
    auto capturer = BrelinSckCapturer::create(1, kWidth, kHeight, "", count_frame, &frames);
    // The single status of 0 marks the frame as complete; with another the capturer would return
    // before the callback.
    auto buffer = cm::samples::frame(std::vector<std::optional<std::int64_t>>{0}, big_surface());
    platform::frameworks::sck::Stream stream{{{1, kWidth, kHeight}, {}}, {}, nullptr};
    for (auto _ : state) {
        capturer->stream_did_output_sample_buffer(stream, buffer.get(), platform::frameworks::sck::OutputType::Screen);
    }
    benchmark::DoNotOptimize(frames);
}
BENCHMARK(BM_FrameToCallback);

void BM_MemcpyOneFrame(benchmark::State& state)
{
    const auto surface = big_surface();
    std::vector<std::uint8_t> copy(surface->pixels.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), surface->pixels.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as observed, so the memcpy is not optimised
        // away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyOneFrame);

} // namespace

// The last two strings are the names BENCHMARK registers, so renaming a benchmark function means
// changing its string too.
VARNO_BENCH_RATIO(wanted_pids, "wanted_pids, 500 sleeping children, vs a bare /proc exe scan", "BM_WantedPids",
                  "BM_BareProcExeScan", 0.33);
VARNO_BENCH_RATIO(frame_path, "capturer frame path, 2880x1800 BGRA, vs a memcpy of one frame", "BM_FrameToCallback",
                  "BM_MemcpyOneFrame", 100);
