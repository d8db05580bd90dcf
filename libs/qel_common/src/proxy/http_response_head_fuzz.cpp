// Proxy answers are outside input: the head parser never reads past its input or crashes.

#include "proxy/response_head.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy lets the sanitizer catch a read one past the end.
    const std::string head(reinterpret_cast<const char*>(data), size);
    (void)qel_common::proxy::parse_response_head(head);
    return 0;
}
