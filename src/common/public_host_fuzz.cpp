// The public-service host test and the gated option read on any text: no crash, and a host under
// the public domain stays public with a port or a path after it.

#include "public_service.h"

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
    (void)is_public_service_host(text);
    (void)get_local_option_gated(text);
    const bool plain_label =
        !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
    if (plain_label && !is_public_service_host("https://" + text + ".varno.example:443/x")) {
        std::abort();
    }
    return 0;
}
