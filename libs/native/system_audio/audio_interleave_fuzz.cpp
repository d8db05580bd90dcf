// interleave_audio on any buffer list shape, against a bounds-checked reference: the same
// output, and nothing written outside channels x frames (the output sits between guard floats).

#include "audio_interleave.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cm = platform::frameworks::cm;

// The first four bytes choose the shape of the list, the rest supplies buffer sizes and samples. A
// mismatch aborts, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) {
        return 0;
    }
    // Gives 0 to 8 channels, zero included.
    const std::uint32_t channels = data[0] % 9;
    // Reaches up to 255 x 4 + 3 = 1023 frames; the low two bits produce the remainders of a
    // four-frame step.
    const std::uint32_t frames = data[1] * 4u + (data[2] & 3);
    const bool planar = data[3] & 1;
    // 0 to 9 buffers, independent of the channel count, so there may be too few or too many.
    const std::uint32_t buffer_count = (data[3] >> 1) % 10;
    data += 4;
    size -= 4;
    // Each buffer takes its byte size from the input and its samples from what follows.
    std::vector<std::vector<std::uint8_t>> storage;
    for (std::uint32_t b = 0; b < buffer_count; ++b) {
        std::size_t bytes = 0;
        if (size >= 2) {
            // Sizes need not be multiples of 4, which tests that a trailing partial sample is
            // ignored.
            bytes = static_cast<std::size_t>(data[0] | data[1] << 8) % 9000;
            data += 2;
            size -= 2;
        }
        std::vector<std::uint8_t> buffer(bytes);
        // When the input runs out, the rest of the buffer stays zero.
        const std::size_t take = std::min(bytes, size);
        if (take > 0) {
            std::memcpy(buffer.data(), data, take);
        }
        data += take;
        size -= take;
        storage.push_back(std::move(buffer));
    }
    auto* list = static_cast<cm::AudioBufferList*>(std::malloc(
        offsetof(cm::AudioBufferList, buffers) + std::max<std::size_t>(1, buffer_count) * sizeof(cm::AudioBuffer)));
    list->number_buffers = buffer_count;
    cm::AudioBuffer* buffers = list->buffers;
    for (std::uint32_t b = 0; b < buffer_count; ++b) {
        buffers[b] = {1, static_cast<std::uint32_t>(storage[b].size()), storage[b].data()};
    }

    const std::size_t total = std::size_t{channels} * frames;
    constexpr std::size_t kGuard = 8;
    constexpr float kGuardValue = 12345.0f;
    std::vector<float> out(total + 2 * kGuard, kGuardValue);
    native::system_audio::interleave_audio(*list, planar, channels, frames, out.data() + kGuard);

    auto sample = [&](std::uint32_t b, std::size_t i) {
        float v;
        // Copied bytewise because the storage is a byte vector; at() also throws if the reference
        // itself picks a buffer that does not exist.
        std::memcpy(&v, storage.at(b).data() + i * 4, 4);
        return v;
    };
    for (std::size_t i = 0; i < kGuard; ++i) {
        // Checks the eight floats before and the eight after the output in the same pass.
        if (out[i] != kGuardValue || out[kGuard + total + i] != kGuardValue) {
            std::abort();
        }
    }
    for (std::uint32_t f = 0; f < frames; ++f) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            float want = 0;
            if (planar) {
                if (c < buffer_count && f < storage[c].size() / 4) {
                    want = sample(c, f);
                }
            } else if (buffer_count > 0) {
                const std::size_t i = std::size_t{f} * channels + c;
                if (i < storage[0].size() / 4) {
                    want = sample(0, i);
                }
            }
            const float got = out[kGuard + std::size_t{f} * channels + c];
            // Compares bits: a NaN from the input is unequal to itself as a float, and -0 would
            // pass for 0.
            if (std::memcmp(&got, &want, 4) != 0) {
                std::abort();
            }
        }
    }
    std::free(list);
    return 0;
}
