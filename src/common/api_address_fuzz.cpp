// The API server's addresses on any text: no crash; the log form of a URL is the invalid marker
// or scheme and host without a query or fragment; a base URL loses one trailing "/".

#include "api_request.h"

#include "../../libs/qel_common/testing/fuzz_home.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool home = (qel_common::testing::use_temporary_home(), true);
    (void)home;
    using namespace libtarnwick::common;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto logged = url_for_log(text);
    if (logged != "<invalid-url>" &&
        (logged.find("://") == std::string::npos || logged.find_first_of("?#") != std::string::npos)) {
        std::abort();
    }
    // One trailing "/" goes: only a text ending in two keeps one (or one that the removal of
    // ":21114", which comes after, leaves ending in "/").
    for (const auto& base : {api_server_url(text, ""), api_server_url("", text)}) {
        if (base.ends_with('/') && !text.ends_with("//") && text.find(":21114") == std::string::npos) {
            std::abort();
        }
    }
    (void)is_api_server_url(text);
    return 0;
}
