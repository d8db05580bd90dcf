// The extra header of a request through the rendezvous server, on any text: no crash; one or two
// entries, and of two the first is the JSON content type.

#include "tcp_proxy_request.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace libtarnwick::common;
    const auto headers = proxy_request_headers(std::string_view(reinterpret_cast<const char*>(data), size));
    if (headers.empty() || headers.size() > 2) {
        std::abort();
    }
    if (headers.size() == 2 && (headers[0].name != "Content-Type" || headers[0].value != "application/json")) {
        std::abort();
    }
    return 0;
}
