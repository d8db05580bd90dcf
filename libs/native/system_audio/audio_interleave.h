#pragma once

// The conversion of one audio buffer list to interleaved 32-bit floats.

#include "core_media.h"

#include <cstdint>

namespace native::system_audio {

// Writes channels × frames floats to `out` (which holds at least that many): from one buffer
// per channel when planar, else from the first buffer. A buffer holds its byte size / 4 samples;
// every position no buffer covers is 0.
void interleave_audio(const platform::frameworks::cm::AudioBufferList& list, bool planar, std::uint32_t channels,
                      std::uint32_t frames, float* out);

} // namespace native::system_audio
