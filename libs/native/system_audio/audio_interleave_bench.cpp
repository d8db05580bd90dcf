// Planar stereo to interleaved, 1024 frames, against a memcpy of the same 8192 bytes.

#include "audio_interleave.h"
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace cm = platform::frameworks::cm;
constexpr std::uint32_t kFrames = 1024;
constexpr std::uint32_t kChannels = 2;

// Owns a planar stereo list whose entries point into `left` and `right`. The vectors must not be
// resized while the list is in use, and a copy of the object would share the same allocation.
struct Planar
{
    std::vector<float> left = std::vector<float>(kFrames, 0.25f);
    std::vector<float> right = std::vector<float>(kFrames, -0.25f);
    cm::AudioBufferList* list = nullptr;

    Planar()
    {
        // Room for the header up to `buffers` plus two entries.
        list = static_cast<cm::AudioBufferList*>(
            std::malloc(offsetof(cm::AudioBufferList, buffers) + kChannels * sizeof(cm::AudioBuffer)));
        list->number_buffers = kChannels;
        cm::AudioBuffer* buffers = list->buffers;
        // 1024 x 4 = 4096 bytes is exactly one full channel, so the measured call takes the path
        // for two complete channels.
        buffers[0] = {1, kFrames * 4, left.data()};
        buffers[1] = {1, kFrames * 4, right.data()};
    }
    ~Planar() { std::free(list); }
};

void BM_InterleavePlanarStereo(benchmark::State& state)
{
    Planar planar;
    std::vector<float> out(kFrames * kChannels);
    for (auto _ : state) {
        native::system_audio::interleave_audio(*planar.list, true, kChannels, kFrames, out.data());
        // Together with the clobber, this keeps the compiler from dropping writes that nobody
        // reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InterleavePlanarStereo);

void BM_MemcpySameBytes(benchmark::State& state)
{
    std::vector<float> in(kFrames * kChannels, 0.5f);
    std::vector<float> out(kFrames * kChannels);
    for (auto _ : state) {
        // Hides the input's contents, so the copy cannot be replaced by a fill with the known
        // constant.
        benchmark::DoNotOptimize(in.data());
        std::memcpy(out.data(), in.data(), out.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpySameBytes);

} // namespace

// The two strings must match the names registered above.
VARNO_BENCH_RATIO(audio_interleave, "planar-to-interleaved audio, 1024 frames x 2, vs memcpy of 8192 bytes",
                  "BM_InterleavePlanarStereo", "BM_MemcpySameBytes", 0.25);
