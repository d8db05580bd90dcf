#pragma once

// A small SDP reader: just enough structure (session and media attributes, media types) to find
// the session key. Lines are "x=value" with a lower-case type letter, the first "v=".

#include "result.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::webrtc {

struct SdpAttribute
{
    std::string name;
    // Absent for a property attribute ("a=name" without ":").
    std::optional<std::string> value;
};

struct SdpMedia
{
    std::string type; // "audio", "video", "application", ...
    std::vector<SdpAttribute> attributes;
};

struct Sdp
{
    std::vector<SdpAttribute> attributes;
    std::vector<SdpMedia> media;
};

Result<Sdp> parse_sdp(std::string_view text);

} // namespace qel_common::webrtc
