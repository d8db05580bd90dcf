// The output path of the terminal (tap, libvterm, our scrollback) against libvterm alone on the
// same bytes; its per-byte cost in 1-byte writes on a small and a large stream; the largest
// accepted OSC 52 through every check against libsodium's decoding of the same text alone; and
// a request one character too long against the largest accepted one.

#include "bench_ratio.h"
#include "tarnwick_terminal.h"
#include "terminal_limits.h"

#include <ui_log.h>

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace ui::terminal {
namespace {

constexpr std::size_t kStreamBytes = 16u << 20;
constexpr std::size_t kChunk = 4096;

// Coloured listings, as a shell session prints them.
const std::string& recordedOutput()
{
    static const std::string output = [] {
        std::string out;
        FILE* pipe = ::popen("ls --color=always -lR /usr/share /usr/lib 2>/dev/null", "r");
        char buffer[65536];
        while (pipe != nullptr && out.size() < kStreamBytes) {
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe);
            if (n == 0) {
                break;
            }
            out.append(buffer, n);
        }
        if (pipe != nullptr) {
            ::pclose(pipe);
        }
        const std::string seed = out.empty() ? std::string("\x1b[01;34mfolder\x1b[0m  file.txt\r\n") : out;
        while (out.size() < kStreamBytes) {
            out += seed;
        }
        out.resize(kStreamBytes);
        for (auto& c : out) {
            if (c == '\n') {
                c = '\r';
            }
        }
        // Lines end in "\r\n" as a pty writes them.
        std::string lines;
        lines.reserve(out.size() * 2);
        for (char c : out) {
            lines.push_back(c);
            if (c == '\r') {
                lines.push_back('\n');
            }
        }
        lines.resize(kStreamBytes);
        return lines;
    }();
    return output;
}

void BM_TerminalOutput(benchmark::State& state)
{
    const std::string& bytes = recordedOutput();
    for (auto _ : state) {
        TerminalEmulator terminal;
        terminal.resize(120, 40, 8, 16);
        for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
            terminal.write(std::string_view(bytes).substr(at, kChunk));
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TerminalOutput)->Unit(benchmark::kMillisecond);

void BM_RawVterm(benchmark::State& state)
{
    const std::string& bytes = recordedOutput();
    for (auto _ : state) {
        VTerm* vt = vterm_new(40, 120);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
            vterm_input_write(vt, bytes.data() + at, std::min(kChunk, bytes.size() - at));
        }
        vterm_free(vt);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RawVterm)->Unit(benchmark::kMillisecond);

// The first 64 KiB of the output, repeated: the same content at both lengths, so only the length
// differs (libvterm's own cost per byte varies with what it draws).
void oneByteWrites(benchmark::State& state, std::size_t length)
{
    static const std::string repeated = [] {
        const std::string_view first = std::string_view(recordedOutput()).substr(0, 64u << 10);
        std::string out;
        while (out.size() < kStreamBytes) {
            out.append(first);
        }
        return out;
    }();
    const std::string_view bytes = std::string_view(repeated).substr(0, length);
    double nanoseconds = 0;
    for (auto _ : state) {
        TerminalEmulator terminal;
        terminal.resize(120, 40, 8, 16);
        const auto start = std::chrono::steady_clock::now();
        for (char c : bytes) {
            terminal.write(std::string_view(&c, 1));
        }
        nanoseconds += double(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["ns_per_byte"] = nanoseconds / double(state.iterations()) / double(bytes.size());
}

void BM_OneByteWrites64KiB(benchmark::State& state)
{
    oneByteWrites(state, 64u << 10);
}
BENCHMARK(BM_OneByteWrites64KiB)->Unit(benchmark::kMillisecond);

void BM_OneByteWritesWhole(benchmark::State& state)
{
    oneByteWrites(state, kStreamBytes);
}
BENCHMARK(BM_OneByteWritesWhole)->Unit(benchmark::kMillisecond);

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

VARNO_BENCH_RATIO(terminal_output, "terminal output vs libvterm alone", "BM_TerminalOutput", "BM_RawVterm", 0.5);
// Linear: the per-byte cost of the whole stream at most 1.2 times that of its first 64 KiB.
VARNO_BENCH_COUNTER_RATIO(terminal_one_byte, "terminal 1-byte writes, 64 KiB vs 16 MiB", "BM_OneByteWritesWhole",
                          "BM_OneByteWrites64KiB", "ns_per_byte", 1 / 1.2);
VARNO_BENCH_RATIO(osc52_largest, "largest OSC 52 vs base64 decoding alone", "BM_Osc52Largest", "BM_SodiumDecode",
                  1 / 3.0);
// No decoding for a request one character too long: its refusal costs nothing next to a decoding.
VARNO_BENCH_RATIO(osc52_oversized, "oversized OSC 52 payload vs the largest accepted", "BM_DecodeOversized",
                  "BM_DecodeLargest", 100);
// Through the tap, which reads every byte to the terminator either way; printed only.
VARNO_BENCH_RATIO(osc52_oversized_tap, "oversized OSC 52 through the tap vs the largest accepted", "BM_Osc52Oversized",
                  "BM_Osc52Largest", 0);
