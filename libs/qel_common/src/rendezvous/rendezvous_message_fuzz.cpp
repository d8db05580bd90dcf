// Any bytes as one frame: an envelope that parses is written, parsed again to an equal envelope,
// and written again byte for byte the same.

#include "rendezvous/envelope_codec.h"

#include <cstdlib>

using namespace qel_common::rendezvous;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto parsed = rendezvous_message_parse({data, size});
    if (!parsed) {
        return 0;
    }
    const auto written = rendezvous_message_write(*parsed);
    auto again = rendezvous_message_parse(written);
    if (!again || !(*again == *parsed)) {
        std::abort();
    }
    if (rendezvous_message_write(*again) != written) {
        std::abort();
    }
    return 0;
}
