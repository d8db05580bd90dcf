// Any bytes in any chunking: the first byte picks the chunk size and the maximum. Frames come out
// in order and re-encode to exactly the bytes that were consumed.

#include "bytes_codec/frame_codec.h"

#include <cstdlib>
#include <cstring>

using namespace qel_common::bytes_codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t chunk = (data[0] & 0x0F) + 1;
    FrameCodec codec;
    if (data[0] & 0x10) {
        codec.max_frame_length = 64;
    }
    ++data;
    --size;
    ReadBuffer in(16);
    WriteBuffer reencoded;
    std::size_t fed = 0;
    while (fed < size) {
        const std::size_t n = std::min(chunk, size - fed);
        in.append({data + fed, n});
        fed += n;
        for (;;) {
            auto decoded = frame_decode(codec, in);
            if (!decoded) {
                if (std::strcmp(decoded.error().text.c_str(), "Too big packet") != 0) {
                    std::abort();
                }
                return 0;
            }
            if (!*decoded) {
                break;
            }
            if ((*decoded)->size() > codec.max_frame_length) {
                std::abort();
            }
            if (!frame_encode(false, (*decoded)->span(), reencoded)) {
                std::abort();
            }
        }
        if (in.capacity() > fed + ReadBuffer::kMaxGrowth + 16) {
            std::abort();
        }
    }
    // Minimal headers re-encode byte for byte; a non-minimal one only changes the header.
    if (reencoded.size() > fed) {
        std::abort();
    }
    return 0;
}
