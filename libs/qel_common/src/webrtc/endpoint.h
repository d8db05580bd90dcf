#pragma once

// The endpoint text two peers exchange to open a data-channel stream: "webrtc://" + base64 of a
// compact JSON session description without candidate lines, and the session key that names a
// session, the offerer's certificate fingerprint.

#include "result.h"

#include <string>
#include <string_view>

namespace qel_common::webrtc {

enum class SdpType
{
    Offer,
    Pranswer,
    Answer,
    Rollback,
    Unspecified,
};

std::string_view to_string(SdpType type);

struct SessionDescription
{
    SdpType type = SdpType::Unspecified;
    std::string sdp;
};

inline constexpr std::string_view kEndpointPrefix = "webrtc://";

// "ice_policy" is written only when the stream is not relay-only.
Result<std::string> encode_webrtc_endpoint(const SessionDescription& description, bool relay_only);

// The JSON text behind the prefix; the prefix alone gives the empty text.
Result<std::string> decode_webrtc_endpoint(std::string_view endpoint);

// {"type","sdp"} in any order, other members skipped, or the array [type, sdp].
Result<SessionDescription> parse_session_description(std::string_view json);

// The first session-level "fingerprint" value, else the first in an "application" section.
Result<std::string> webrtc_session_key(std::string_view sdp);

} // namespace qel_common::webrtc
