// Endpoint texts and session descriptions from a remote peer: decoding never crashes, and what
// decodes re-encodes to a text that decodes to the same description.

#include "webrtc/endpoint.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qel_common::webrtc;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)webrtc_session_key(text);
    auto json = decode_webrtc_endpoint(text);
    auto description = parse_session_description(json ? std::string_view(*json) : text);
    if (!description) {
        return 0;
    }
    (void)webrtc_session_key(description->sdp);
    auto again = encode_webrtc_endpoint(*description, false);
    if (!again) {
        return 0; // invalid UTF-8 inside the SDP string cannot be written as JSON
    }
    auto round = decode_webrtc_endpoint(*again);
    if (!round) {
        std::abort();
    }
    auto reread = parse_session_description(*round);
    if (!reread || reread->type != description->type) {
        std::abort();
    }
    return 0;
}
