// Arbitrary bytes as the text of one frame. A decoded value must survive a write and a second
// read unchanged: the written text is a fixed point, and reads back to an equal value.

#include "decode_data_text.h"
#include "json_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace libtarnwick::ipc;
    const auto first = decode_data_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first) {
        return 0;
    }
    // An infinite cursor coordinate is written as null and reads back as NaN, so the comparison
    // starts from the first written text.
    const std::string written = write_data_json(*first);
    const auto second = decode_data_text(written);
    if (!second || write_data_json(*second) != written) {
        std::abort();
    }
    const auto third = decode_data_text(written);
    if (!third || !(*third == *second)) {
        std::abort();
    }
    return 0;
}
