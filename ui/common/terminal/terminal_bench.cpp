// The largest accepted OSC 52 through every check against libsodium's decoding of the same text
// alone, and a request one character too long against the largest accepted one. (The output
// path's figures are the terminal model's benchmark: it starts at the peer's events.)

#include "bench_ratio.h"
#include "tarnwick_terminal.h"
#include "terminal_limits.h"

#include <ui_log.h>

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>

namespace ui::terminal {
namespace {

std::string largestPayload()
{
    std::string text;
    text.reserve(kOsc52MaxPayload);
    while (text.size() < kOsc52MaxPayload) {
        text += "YWFh";
    }
    text.replace(text.size() - 4, 4, "YQ==");
    return text;
}

Task<bool> accept(QString)
{
    co_return true;
}

void osc52(benchmark::State& state, const std::string& payload)
{
    // Each oversized request logs its refusal.
    log::setLevel(log::Level::Warn);
    const std::string sequence = "\x1b]52;c;" + payload + "\x07";
    TarnwickTerminal terminal([] { return TerminalClipboardWritePermission::allowed; }, [](const QString&) {},
                              [](const QString&) {}, &accept);
    for (auto _ : state) {
        terminal.write(sequence);
    }
}

void BM_Osc52Largest(benchmark::State& state)
{
    static const std::string payload = largestPayload();
    osc52(state, payload);
}
BENCHMARK(BM_Osc52Largest)->Unit(benchmark::kMillisecond);

void BM_Osc52Oversized(benchmark::State& state)
{
    static const std::string payload = largestPayload() + "A";
    osc52(state, payload);
}
BENCHMARK(BM_Osc52Oversized)->Unit(benchmark::kMillisecond);

void BM_DecodeLargest(benchmark::State& state)
{
    static const std::string payload = largestPayload();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TarnwickTerminal::decodeClipboardPayload(payload));
    }
}
BENCHMARK(BM_DecodeLargest)->Unit(benchmark::kMillisecond);

void BM_DecodeOversized(benchmark::State& state)
{
    static const std::string payload = largestPayload() + "A";
    log::setLevel(log::Level::Warn);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TarnwickTerminal::decodeClipboardPayload(payload));
    }
}
BENCHMARK(BM_DecodeOversized)->Unit(benchmark::kMillisecond);

void BM_SodiumDecode(benchmark::State& state)
{
    static const std::string payload = largestPayload();
    std::string bytes(payload.size() / 4 * 3, '\0');
    for (auto _ : state) {
        std::size_t length = 0;
        sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), payload.data(), payload.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_SodiumDecode)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ui::terminal

VARNO_BENCH_RATIO(osc52_largest, "largest OSC 52 vs base64 decoding alone", "BM_Osc52Largest", "BM_SodiumDecode",
                  1 / 3.0);
// No decoding for a request one character too long: its refusal costs nothing next to a decoding.
VARNO_BENCH_RATIO(osc52_oversized, "oversized OSC 52 payload vs the largest accepted", "BM_DecodeOversized",
                  "BM_DecodeLargest", 100);
// Through the tap, which reads every byte to the terminator either way; printed only.
VARNO_BENCH_RATIO(osc52_oversized_tap, "oversized OSC 52 through the tap vs the largest accepted", "BM_Osc52Oversized",
                  "BM_Osc52Largest", 0);
