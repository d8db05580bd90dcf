// The whole output path of a terminal, as a peer's "data" events reach it: the event's JSON
// text parsed, the session root's routing, base64, the stream's UTF-8 decoder, the hold logic,
// the tap and libvterm; against `vterm_input_write` of the same raw bytes. Then the same stream
// in 1-byte events, whose cost per byte must not grow with the stream's length.

#include "ffi.h"
#include "terminal_model.h"

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <manual_frame_notifier.h>

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <QByteArray>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace ui {
namespace {

// libvterm alone draws some 10 MB/s here: three repetitions of both sides over 64 MiB would take
// minutes, so a quarter of it is measured and the 64 MiB time projected from it.
constexpr std::size_t kStreamBytes = 16u << 20;
constexpr double kProjectedBytes = 64.0 * (1u << 20);
constexpr std::size_t kEventBytes = 4096;
// 1-byte events cost some microseconds each: the long side of the linearity check is 2 MiB.
constexpr std::size_t kShortOneByteStream = 64u << 10;
constexpr std::size_t kLongOneByteStream = 2u << 20;

std::string commandOutput(const char* command, std::size_t limit)
{
    std::string out;
    FILE* pipe = ::popen(command, "r");
    char buffer[65536];
    while (pipe != nullptr && out.size() < limit) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe);
        if (n == 0) {
            break;
        }
        out.append(buffer, n);
    }
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    return out;
}

// What a shell session prints: text files shown by cat, then coloured recursive listings, with
// "\r\n" line ends as a pty writes them; repeated up to the stream's length.
const std::string& recordedOutput()
{
    static const std::string output = [] {
        std::string seed = commandOutput("cat /usr/share/common-licenses/* 2>/dev/null", 1u << 20) +
                           commandOutput("ls --color=always -R /usr 2>/dev/null", kStreamBytes);
        if (seed.empty()) {
            seed = "\x1b[01;34mfolder\x1b[0m  file.txt\n";
        }
        std::string lines;
        lines.reserve(kStreamBytes + kStreamBytes / 16);
        while (lines.size() < kStreamBytes) {
            for (char c : seed) {
                if (c == '\n') {
                    lines.push_back('\r');
                }
                lines.push_back(c);
            }
        }
        lines.resize(kStreamBytes);
        return lines;
    }();
    return output;
}

std::string dataEvent(std::string_view bytes)
{
    return R"({"name":"terminal_response","type":"data","terminal_id":1,"data":")" +
           QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString() + R"("})";
}

// One terminal model of a session root bound to the stand-in core, its view laid out and drawn,
// so output goes straight through.
struct ModelWorld
{
    ModelWorld()
    {
        testing::benchApp("terminal_model_bench");
        fixture.init();
        root.id = "123456789";
        model = std::make_unique<TerminalModel>(root, 1, frames, [](QString) -> Task<bool> { co_return true; });
        root.registerTerminalModel(1, *model);
        model->terminal().resize(120, 40, 8, 16);
        frames.drawFrame();
    }
    ~ModelWorld() { root.unregisterTerminalModel(1); }

    void receive(const std::string& json) { root.routeTerminalResponse(nlohmann::ordered_json::parse(json)); }

    testing::InstanceFixture fixture;
    std::shared_ptr<FFI> sessionRoot =
        FFI::create(*fixture.instance, bridge::SessionId::parse("00000000-0000-4000-8000-000000000066"));
    FFI& root = *sessionRoot;
    terminal::testing::ManualFrameNotifier frames;
    std::unique_ptr<TerminalModel> model;
};

double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Seconds per iteration of `feed`, each on a new world whose making and ending are not timed.
template <class Feed>
double secondsPerFreshWorld(benchmark::State& state, Feed feed)
{
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<ModelWorld>();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        feed(*world);
        total += seconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    return total / double(state.iterations());
}

void projectTo64MiB(benchmark::State& state, double secondsPerIteration, std::size_t bytes)
{
    state.counters["projected_64MiB_s"] = secondsPerIteration / double(bytes) * kProjectedBytes;
}

void BM_ModelOutput(benchmark::State& state)
{
    const std::string& bytes = recordedOutput();
    std::vector<std::string> events;
    for (std::size_t at = 0; at < bytes.size(); at += kEventBytes) {
        events.push_back(dataEvent(std::string_view(bytes).substr(at, kEventBytes)));
    }
    const double perIteration = secondsPerFreshWorld(state, [&](ModelWorld& world) {
        for (const auto& event : events) {
            world.receive(event);
        }
    });
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
    projectTo64MiB(state, perIteration, bytes.size());
}
BENCHMARK(BM_ModelOutput)->Unit(benchmark::kMillisecond);

void BM_RawVterm(benchmark::State& state)
{
    const std::string& bytes = recordedOutput();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        VTerm* vt = vterm_new(40, 120);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        for (std::size_t at = 0; at < bytes.size(); at += kEventBytes) {
            vterm_input_write(vt, bytes.data() + at, std::min(kEventBytes, bytes.size() - at));
        }
        vterm_free(vt);
        total += seconds(std::chrono::steady_clock::now() - start);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
    projectTo64MiB(state, total / double(state.iterations()), bytes.size());
}
BENCHMARK(BM_RawVterm)->Unit(benchmark::kMillisecond);

// The first 64 KiB of the output repeated, so both lengths carry the same content (libvterm's own
// cost per byte varies with what it draws). The 256 possible events are made once.
void oneByteEvents(benchmark::State& state, std::size_t length)
{
    static const std::string repeated = [] {
        const std::string_view first = std::string_view(recordedOutput()).substr(0, kShortOneByteStream);
        std::string out;
        while (out.size() < kLongOneByteStream) {
            out.append(first);
        }
        return out;
    }();
    static const std::array<std::string, 256> events = [] {
        std::array<std::string, 256> out;
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            out[std::size_t(b)] = dataEvent(std::string_view(&c, 1));
        }
        return out;
    }();
    const std::string_view bytes = std::string_view(repeated).substr(0, length);
    const double perIteration = secondsPerFreshWorld(state, [&](ModelWorld& world) {
        for (char c : bytes) {
            world.receive(events[std::uint8_t(c)]);
        }
    });
    state.counters["ns_per_byte"] = perIteration * 1e9 / double(bytes.size());
    projectTo64MiB(state, perIteration, bytes.size());
}

void BM_OneByteEvents64KiB(benchmark::State& state)
{
    oneByteEvents(state, kShortOneByteStream);
}
BENCHMARK(BM_OneByteEvents64KiB)->Unit(benchmark::kMillisecond);

void BM_OneByteEventsLong(benchmark::State& state)
{
    oneByteEvents(state, kLongOneByteStream);
}
BENCHMARK(BM_OneByteEventsLong)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ui

// The counters, not the time per iteration: the set-up of each world is paused out of the timing.
VARNO_BENCH_COUNTER_RATIO(terminal_output, "terminal output events vs libvterm alone (16 MiB)", "BM_ModelOutput",
                          "BM_RawVterm", "projected_64MiB_s", 0.5);
// Linear: the per-byte cost of the long stream at most 1.2 times that of its first 64 KiB.
VARNO_BENCH_COUNTER_RATIO(terminal_one_byte, "terminal 1-byte events, 64 KiB vs 2 MiB", "BM_OneByteEventsLong",
                          "BM_OneByteEvents64KiB", "ns_per_byte", 1 / 1.2);
