/*
 * Converts a buffer list to interleaved floats and writes zeros wherever the buffers hold no
 * sample. Interleaved input is one bounded copy with a zero tail. Planar input is spread channel
 * by channel with a stride of `channels`, except that two complete channels take a faster stereo
 * path. Byte sizes are divided by 4 rounding down, so a partial sample at the end of a buffer is
 * ignored.
 */
#include "audio_interleave.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace native::system_audio {

namespace {

// Two whole channels, the common case: four frames a step where SSE2 is there (every x86-64).
void interleave_stereo(const float* left, const float* right, std::uint32_t frames, float* out)
{
    std::uint32_t f = 0;
#if defined(__SSE2__)
    for (; f + 4 <= frames; f += 4) {
        const __m128 l = _mm_loadu_ps(left + f);
        const __m128 r = _mm_loadu_ps(right + f);
        // The low halves give l0 r0 l1 r1 and the high halves l2 r2 l3 r3, eight floats in order.
        _mm_storeu_ps(out + 2 * std::size_t{f}, _mm_unpacklo_ps(l, r));
        _mm_storeu_ps(out + 2 * std::size_t{f} + 4, _mm_unpackhi_ps(l, r));
    }
#endif
    // Takes what the vector loop left, such as frames 1024 and 1025 of 1026, or all frames without
    // SSE2.
    for (; f < frames; ++f) {
        out[2 * std::size_t{f}] = left[f];
        out[2 * std::size_t{f} + 1] = right[f];
    }
}

} // namespace

void interleave_audio(const platform::frameworks::cm::AudioBufferList& list, bool planar, std::uint32_t channels,
                      std::uint32_t frames, float* out)
{
    const std::size_t total = std::size_t{channels} * frames;
    const platform::frameworks::cm::AudioBuffer* buffers = list.buffers;
    if (!planar) {
        std::size_t copied = 0;
        if (list.number_buffers > 0 && buffers[0].data) {
            copied = std::min<std::size_t>(buffers[0].data_byte_size / 4, total);
            std::memcpy(out, buffers[0].data, copied * sizeof(float));
        }
        std::fill(out + copied, out + total, 0.0f);
        return;
    }
    const std::uint32_t with_buffer = std::min(list.number_buffers, channels);
    // The stereo path does no bounds checks and no zero filling, so both buffers must hold all the
    // frames.
    if (channels == 2 && with_buffer == 2 && buffers[0].data && buffers[1].data &&
        buffers[0].data_byte_size / 4 >= frames && buffers[1].data_byte_size / 4 >= frames) {
        interleave_stereo(static_cast<const float*>(buffers[0].data), static_cast<const float*>(buffers[1].data),
                          frames, out);
        return;
    }
    // The loop below never visits channels without a buffer, such as the third of three when there
    // are two buffers.
    if (with_buffer < channels) {
        std::fill(out, out + total, 0.0f);
    }
    for (std::uint32_t c = 0; c < with_buffer; ++c) {
        const auto* source = static_cast<const float*>(buffers[c].data);
        const std::uint32_t available = source ? std::min<std::uint32_t>(buffers[c].data_byte_size / 4, frames) : 0;
        float* target = out + c;
        for (std::uint32_t f = 0; f < available; ++f) {
            target[std::size_t{f} * channels] = source[f];
        }
        for (std::uint32_t f = available; f < frames; ++f) {
            target[std::size_t{f} * channels] = 0.0f;
        }
    }
}

} // namespace native::system_audio
