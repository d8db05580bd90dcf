/*
 * Converts between a session description and the endpoint text that peers exchange, and finds the
 * fingerprint that identifies a session. Encoding strips the candidate lines, writes JSON and puts
 * base64 behind the prefix. Reading back takes two calls: decoding yields the JSON text, and
 * parsing turns that into a description. Malformed input comes back as an error result, with JSON
 * library exceptions caught where they arise.
 */
#include "webrtc/endpoint.h"

#include "password_security/base64.h"
#include "utf8.h"
#include "webrtc/sdp.h"

#include <nlohmann/json.hpp>

#include <array>

namespace qel_common::webrtc {

namespace {

constexpr std::array<std::pair<SdpType, std::string_view>, 5> kTypeNames{{
    {SdpType::Offer, "offer"},
    {SdpType::Pranswer, "pranswer"},
    {SdpType::Answer, "answer"},
    {SdpType::Rollback, "rollback"},
    {SdpType::Unspecified, "Unspecified"},
}};

// Names are compared exactly, so "offer" is accepted and "Offer" is not. The table also serves the
// writing direction, which keeps both in step.
Result<SdpType> type_from_json(const nlohmann::json& value)
{
    if (!value.is_string()) {
        return make_error(ErrorKind::InvalidData, "invalid type: expected a string for \"type\"");
    }
    const auto& name = value.get_ref<const std::string&>();
    for (const auto& [type, text] : kTypeNames) {
        if (name == text) {
            return type;
        }
    }
    return make_error(ErrorKind::InvalidData, "unknown variant `" + name + "` for \"type\"");
}

// Candidates travel on their own; every kept line ends in CR LF.
std::string without_candidates(std::string_view sdp)
{
    std::string out;
    // Room for some added line ends: a line that ended in a bare LF grows by one byte. The string
    // still grows by itself if 16 is not enough.
    out.reserve(sdp.size() + 16);
    while (!sdp.empty()) {
        const auto end = sdp.find('\n');
        auto line = sdp.substr(0, end);
        // A last line without a newline empties the view, which ends the loop. For example
        // "v=0\na=candidate:1\ns=-" becomes "v=0\r\ns=-\r\n".
        sdp = end == std::string_view::npos ? std::string_view{} : sdp.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.starts_with("a=candidate:") || line.starts_with("a=end-of-candidates")) {
            continue;
        }
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

} // namespace

std::string_view to_string(SdpType type)
{
    for (const auto& [each, text] : kTypeNames) {
        if (each == type) {
            return text;
        }
    }
    return "Unspecified";
}

Result<std::string> encode_webrtc_endpoint(const SessionDescription& description, bool relay_only)
{
    // Members in name order, as the reader's peers expect them.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (!relay_only) {
        object["ice_policy"] = "all";
    }
    object["sdp"] = without_candidates(description.sdp);
    object["type"] = std::string(to_string(description.type));
    std::string json;
    // Strict mode throws on text that is not valid UTF-8, so a description with broken bytes
    // becomes an InvalidData error rather than altered text.
    try {
        json = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        return make_error(ErrorKind::InvalidData, e.what());
    }
    // The base64 text is appended straight behind the prefix, without a second string.
    std::string endpoint(kEndpointPrefix);
    password_security::base64_append(endpoint, reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    return endpoint;
}

Result<std::string> decode_webrtc_endpoint(std::string_view endpoint)
{
    if (!endpoint.starts_with(kEndpointPrefix)) {
        return make_error(ErrorKind::InvalidInput, "Invalid WebRTC endpoint format");
    }
    const auto payload = endpoint.substr(kEndpointPrefix.size());
    if (payload.empty()) {
        return std::string();
    }
    auto bytes = password_security::base64_decode(payload);
    if (!bytes) {
        return make_error(ErrorKind::InvalidInput, "Failed to decode Base64 SDP");
    }
    std::string text(bytes->begin(), bytes->end());
    // JSON must be UTF-8, so bad bytes are refused here with an error of their own, before a
    // parser sees them.
    if (!utf8::is_valid(text)) {
        return make_error(ErrorKind::InvalidInput, "Failed to convert decoded bytes to UTF-8");
    }
    return text;
}

Result<SessionDescription> parse_session_description(std::string_view json)
{
    // The callback sees each member name of the outer object, so a repeated "type" or "sdp" is
    // caught although the DOM would keep only one of them.
    int depth = 0;
    bool seen_type = false;
    bool seen_sdp = false;
    std::string duplicate;
    // Returning true for each event keeps the whole document; the callback only observes. Depth is
    // 1 inside the outermost object or array, so a "type" nested in another member is at depth 2
    // or more and is not counted.
    const nlohmann::json::parser_callback_t watch = [&](int event_depth, nlohmann::json::parse_event_t event,
                                                        nlohmann::json& parsed) {
        (void)event_depth;
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start || event == Event::array_start) {
            ++depth;
        } else if (event == Event::object_end || event == Event::array_end) {
            --depth;
        } else if (event == Event::key && depth == 1 && parsed.is_string()) {
            const auto& name = parsed.get_ref<const std::string&>();
            // For a name other than the two, this refers to the "sdp" flag, but the condition
            // below keeps it from being read or set.
            bool& seen = name == "type" ? seen_type : seen_sdp;
            if ((name == "type" || name == "sdp") && duplicate.empty()) {
                if (seen) {
                    duplicate = name;
                }
                seen = true;
            }
        }
        return true;
    };
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(json.begin(), json.end(), watch);
    } catch (const nlohmann::json::exception& e) {
        return make_error(ErrorKind::InvalidData, e.what());
    }
    // Duplicates are reported ahead of missing or mistyped members.
    if (!duplicate.empty()) {
        return make_error(ErrorKind::InvalidData, "duplicate field `" + duplicate + "`");
    }
    // These point into the parsed value, which must stay alive and unchanged until the description
    // is built.
    const nlohmann::json* type = nullptr;
    const nlohmann::json* sdp = nullptr;
    if (value.is_object()) {
        const auto t = value.find("type");
        const auto s = value.find("sdp");
        if (t == value.end()) {
            return make_error(ErrorKind::InvalidData, "missing field `type`");
        }
        if (s == value.end()) {
            return make_error(ErrorKind::InvalidData, "missing field `sdp`");
        }
        type = &*t;
        sdp = &*s;
    } else if (value.is_array()) {
        // In the array form the position gives the meaning: element 0 is the type, element 1 the
        // SDP. An array has no names to repeat, so the length is what is checked.
        if (value.size() != 2) {
            return make_error(ErrorKind::InvalidData,
                              "invalid length " + std::to_string(value.size()) + ", expected 2 elements");
        }
        type = &value[0];
        sdp = &value[1];
    } else {
        return make_error(ErrorKind::InvalidData, "invalid type: expected a session description");
    }
    auto parsed_type = type_from_json(*type);
    if (!parsed_type) {
        return std::move(parsed_type).error();
    }
    if (!sdp->is_string()) {
        return make_error(ErrorKind::InvalidData, "invalid type: expected a string for \"sdp\"");
    }
    return SessionDescription{*parsed_type, sdp->get<std::string>()};
}

// Searches the session level first, then the "application" sections in order, and returns the
// value as it stands. Sections of other kinds are skipped even if they have a fingerprint.
Result<std::string> webrtc_session_key(std::string_view sdp_text)
{
    auto parsed = parse_sdp(sdp_text);
    if (!parsed) {
        return std::move(parsed).error();
    }
    // A value-less (or empty) attribute is passed over for the next place that has one.
    const auto first_value = [](const std::vector<SdpAttribute>& attributes) -> const std::optional<std::string>* {
        for (const auto& attribute : attributes) {
            if (attribute.name == "fingerprint") {
                return &attribute.value;
            }
        }
        return nullptr;
    };
    // Three things must hold: the attribute exists, it has a value, and the value is not empty.
    // Just the first fingerprint of a level is looked at; if that one is unusable, the search
    // moves on to the next section.
    if (const auto* value = first_value(parsed->attributes); value && *value && !(*value)->empty()) {
        return **value;
    }
    for (const auto& media : parsed->media) {
        if (media.type != "application") {
            continue;
        }
        if (const auto* value = first_value(media.attributes); value && *value && !(*value)->empty()) {
            return **value;
        }
    }
    return make_error(ErrorKind::Other, "SDP fingerprint attribute not found");
}

} // namespace qel_common::webrtc
